// Streams (files by name, temporary files, program file objects, fixed and growable memory,
// windows over another stream), the big-endian value functions and block buffers of the JPEG
// library.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/files/KnownFolders.h"
#include "scandesk/Common/CComFile.h"
#include "scandesk/Common/ComMem.h"
#include "scandesk/codecs/jpeg/JpegLib.h"
#include "scandesk/codecs/jpeg/JpegLib_internal.h"

using namespace jpeg_internal;

namespace {

// Every creator in this library builds on this block, setting only the fields its kind needs and
// relying on the rest being zero: a null readBuffer, fileName or runtimeFile, a clear windowDirty
// and a zero baseOffset all carry meaning later. The defaults describe big-endian data: order 0
// differs from host order 1, so swap is 1.
JpegStream* NewStream(int32_t kind, int32_t mode, const JpegStreamOps* ops) {
    auto* s = static_cast<JpegStream*>(ComMem_Alloc(sizeof(JpegStream), 1));
    if (s == nullptr)
        return nullptr;
    s->kind = kind;
    s->mode = mode;
    s->hostByteOrder = 1;
    s->dataByteOrder = 0;
    s->swap = 1;
    s->ops = ops;
    return s;
}

// ---- fixed memory (kind 1) and growable memory (kind 3) ------------------------------------

bool Grow(JpegStream* s, int32_t atLeast) {
    // Fixed memory and windows use the same write functions but stop here, so for them a full
    // buffer is a failed write.
    if (s->kind != kJpegStreamGrowable)
        return false;
    // The larger of the configured step and the shortage is added, so one call is always enough.
    // With capacity 4096, step 4096 and a shortage of 5000 the new capacity is 9096. The check
    // that follows keeps that sum within int32_t.
    int32_t step = s->growthStep > atLeast ? s->growthStep : atLeast;
    if (step <= 0 || s->capacity > INT32_MAX - step)
        return false;
    const int32_t capacity = s->capacity + step;
    auto* block = static_cast<uint8_t*>(ComMem_Realloc(s->ownedBlock, static_cast<uint32_t>(capacity)));
    if (block == nullptr)
        return false;
    // The position must be turned into an offset before begin is replaced, because the block may
    // have moved. Pointers into the old block, including those MemRead hands out, are stale after
    // this.
    const int32_t offset = static_cast<int32_t>(s->current - s->begin);
    std::memset(block + s->capacity, 0, static_cast<size_t>(step));
    s->ownedBlock = s->begin = block;
    // For growable memory length equals capacity, so reads can run past the last written byte into
    // the zeros set above. The written extent is kept apart in highWater.
    s->capacity = s->length = capacity;
    s->end = block + capacity;
    s->current = block + offset;
    return true;
}

// Bytes come back as 0 to 255, so -1 can only mean the end.
int MemGetc(JpegStream* s) {
    return s->current < s->end ? *s->current++ : -1;
}

// Growable memory asks for one more byte when full, which in practice adds a whole growthStep.
// When that fails, writeFailed is set; no function here clears it, so a caller can write many
// pieces and test once at the end.
int MemPutc(JpegStream* s, int byte) {
    if (s->current >= s->end && !Grow(s, 1)) {
        s->writeFailed = 1;
        return -1;
    }
    *s->current++ = static_cast<uint8_t>(byte);
    // writtenCount rises with each byte put, even when a seek back makes it overwrite an earlier
    // one. highWater rises only when the position passes its previous maximum.
    ++s->writtenCount;
    if (s->current - s->begin > s->highWater)
        s->highWater = static_cast<int32_t>(s->current - s->begin);
    // Masking keeps a successful write of 0xFF at 255, apart from the -1 of a failure.
    return byte & 0xFF;
}

// A null *buffer asks for a view: the caller gets a pointer straight into the stream's memory and
// nothing is copied. A non-null one is filled. Either way n is cut to what is left, so asking for
// 16 with 10 left returns 10 and moves to the end.
int32_t MemRead(JpegStream* s, uint8_t** buffer, int32_t n) {
    const int32_t left = static_cast<int32_t>(s->end - s->current);
    if (n > left)
        n = left;
    if (n < 0)
        n = 0;
    if (*buffer == nullptr) {
        *buffer = s->current;
    } else if (n > 0) {
        std::memcpy(*buffer, s->current, static_cast<size_t>(n));
    }
    s->current += n;
    return n;
}

int32_t MemWrite(JpegStream* s, const uint8_t* data, int32_t n) {
    if (n <= 0)
        return 0;
    const int32_t left = static_cast<int32_t>(s->end - s->current);
    // If the block cannot grow, as much as fits is still written. With 10 bytes left in fixed
    // memory, a write of 16 stores 10, sets writeFailed and returns 10.
    if (n > left && !Grow(s, n - left)) {
        n = left;
        s->writeFailed = 1;
    }
    std::memcpy(s->current, data, static_cast<size_t>(n));
    s->current += n;
    s->writtenCount += n;
    if (s->current - s->begin > s->highWater)
        s->highWater = static_cast<int32_t>(s->current - s->begin);
    return n;
}

// Whence 0 counts from begin, 1 from the current position, and any other value from the last byte.
// The sums are done in 64 bits so that a large offset cannot wrap before the range check.
int MemSeek(JpegStream* s, int32_t offset, int whence) {
    int64_t target;
    switch (whence) {
    case 0:
        target = offset;
        break;
    case 1:
        target = (s->current - s->begin) + int64_t{offset};
        break;
    default:
        // The origin is the last byte, not the place after it: with length 100 and offset 0 the
        // target is 99.
        target = s->length - 1 + int64_t{offset};
        break;
    }
    // A growable stream is extended until the target is a valid index. Seeking to 5000 with
    // capacity 4096 is short by 905 bytes; a growthStep of 4096 then makes it 8192. If growing
    // fails, the range check below reports the error.
    if (target >= s->length && s->kind == kJpegStreamGrowable && target < INT32_MAX &&
        Grow(s, static_cast<int32_t>(target - s->length + 1))) {
        // grown to hold the position
    }
    if (target < 0 || target >= s->length) {
        JpegLib_SetError(kJpegErrSeek);
        return -1;
    }
    s->current = s->begin + target;
    return 0;
}

int MemFlush(JpegStream*) {
    return 0;
}

// Fixed memory rewinds; growable memory grows to exactly n bytes and rewinds when n exceeds its
// capacity, and keeps its place otherwise.
int MemSetLength(JpegStream* s, int32_t n) {
    if (s->kind == kJpegStreamGrowable) {
        if (n <= s->capacity)
            return 0;
        const int32_t step = s->growthStep;
        // Grow takes the larger of step and shortage, so a zero step makes it add just n -
        // capacity. The old step is put back whether or not growing worked.
        s->growthStep = 0; // exactly the shortage
        const bool grown = Grow(s, n - s->capacity);
        s->growthStep = step;
        if (!grown)
            return -1;
    }
    s->current = s->begin;
    return 0;
}

// Drops the first n bytes: what was at position n becomes position 0, and the stream is rewound
// there. The end stays where it was. With length 100, narrowing by 20 leaves 80 bytes.
int MemNarrow(JpegStream* s, int32_t n) {
    if (n < 0 || n > s->length) {
        JpegLib_SetError(kJpegErrNarrow);
        return -1;
    }
    s->begin += n;
    s->length -= n;
    s->current = s->begin;
    return 0;
}

// Growable memory reports highWater, because its length is the whole capacity and includes bytes
// nobody has written.
int32_t MemSize(JpegStream* s) {
    return s->kind == kJpegStreamGrowable ? s->highWater : s->length;
}
int32_t MemTell(JpegStream* s) {
    return static_cast<int32_t>(s->current - s->begin);
}

// Fixed and growable memory share this table; the functions look at kind where the two differ.
// Entries are matched by position, so their order must follow the members of JpegStreamOps, as in
// the other tables below.
const JpegStreamOps kMemoryOps = {MemGetc,  MemPutc,      MemRead,   MemWrite, MemSeek,
                                  MemFlush, MemSetLength, MemNarrow, MemSize,  MemTell};

// ---- runtime file by name (kind 0) ---------------------------------------------------------

FILE* FileOf(JpegStream* s) {
    return static_cast<FILE*>(s->runtimeFile);
}

int FileGetc(JpegStream* s) {
    return std::fgetc(FileOf(s));
}
int FilePutc(JpegStream* s, int byte) {
    const int r = std::fputc(byte, FileOf(s));
    if (r == EOF) {
        s->writeFailed = 1;
        return -1;
    }
    ++s->writtenCount;
    return r;
}
// With a null *buffer the data goes into the buffer set up by JpegLib_SetReadBuffer, and n is cut
// to its size, so a short count need not mean the end of the file. The next such read overwrites
// the same bytes.
int32_t FileRead(JpegStream* s, uint8_t** buffer, int32_t n) {
    if (n <= 0)
        return 0;
    if (*buffer == nullptr) {
        if (s->readBuffer == nullptr) {
            JpegLib_SetError(kJpegErrNoReadBuffer);
            return 0;
        }
        if (n > s->readBufferSize)
            n = s->readBufferSize;
        *buffer = s->readBuffer;
    }
    return static_cast<int32_t>(std::fread(*buffer, 1, static_cast<size_t>(n), FileOf(s)));
}
int32_t FileWrite(JpegStream* s, const uint8_t* data, int32_t n) {
    if (n <= 0)
        return 0;
    const auto w = static_cast<int32_t>(std::fwrite(data, 1, static_cast<size_t>(n), FileOf(s)));
    s->writtenCount += w;
    if (w != n)
        s->writeFailed = 1;
    return w;
}
// baseOffset is added only for whence 0, since the other two origins do not depend on where the
// stream's data starts. After FileNarrow by 20, seeking to 5 goes to file position 25. The C
// library also needs such a seek between reading and writing one update stream.
int FileSeek(JpegStream* s, int32_t offset, int whence) {
    const long target = whence == 0 ? long{offset} + s->baseOffset : long{offset};
    if (std::fseek(FileOf(s), target, whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END) != 0) {
        JpegLib_SetError(kJpegErrSeek);
        return -1;
    }
    return 0;
}
int FileFlush(JpegStream* s) {
    // The C standard leaves fflush undefined for a stream that was last read from, so read mode
    // returns early.
    if (s->mode == kJpegModeRead)
        return 0;
    if (std::fflush(FileOf(s)) != 0) {
        JpegLib_SetError(kJpegErrFlush);
        return -1;
    }
    return 0;
}
// Extends the file by writing a single zero as its last byte: for n of 1000 and baseOffset 0 it
// seeks to 999 and puts one byte. It then rewinds to the stream's start. A longer file is not
// shortened, and the byte is not added to writtenCount.
int FileSetLength(JpegStream* s, int32_t n) {
    if (n > 0) {
        if (std::fseek(FileOf(s), long{n} - 1 + s->baseOffset, SEEK_SET) != 0 ||
            std::fputc(0, FileOf(s)) == EOF) {
            JpegLib_SetError(kJpegErrSeek);
            return -1;
        }
    }
    return FileSeek(s, 0, 0);
}
// The offsets add up: narrowing by 20 and then by 10 puts position 0 at file offset 30.
int FileNarrow(JpegStream* s, int32_t n) {
    s->baseOffset += n;
    return FileSeek(s, 0, 0);
}
// The size is found by seeking to the end, so the position is saved and restored around it. Bytes
// before baseOffset are left out.
int32_t FileSize(JpegStream* s) {
    FileFlush(s);
    const long here = std::ftell(FileOf(s));
    std::fseek(FileOf(s), 0, SEEK_END);
    const long size = std::ftell(FileOf(s));
    std::fseek(FileOf(s), here, SEEK_SET);
    return static_cast<int32_t>(size - s->baseOffset);
}
int32_t FileTell(JpegStream* s) {
    return static_cast<int32_t>(std::ftell(FileOf(s)) - s->baseOffset);
}

const JpegStreamOps kFileOps = {FileGetc,  FilePutc,      FileRead,   FileWrite, FileSeek,
                                FileFlush, FileSetLength, FileNarrow, FileSize,  FileTell};

// ---- program file object (kind 0) ----------------------------------------------------------
// The file object reports failures by throwing codes; none may cross the library's functions.

int ComGetc(JpegStream* s) {
    uint8_t b = 0;
    try {
        return s->comFile->Read(&b, 1) == 1 ? b : -1;
    } catch (...) {
        return -1;
    }
}
int ComPutc(JpegStream* s, int byte) {
    const auto b = static_cast<uint8_t>(byte);
    try {
        if (s->comFile->Write(&b, 1) != 1) {
            s->writeFailed = 1;
            return -1;
        }
    } catch (...) {
        s->writeFailed = 1;
        return -1;
    }
    ++s->writtenCount;
    return b;
}
// Follows the same buffer rule as FileRead, with a thrown failure reported as 0 bytes, which the
// copy loops take as the end.
int32_t ComRead(JpegStream* s, uint8_t** buffer, int32_t n) {
    if (n <= 0)
        return 0;
    if (*buffer == nullptr) {
        if (s->readBuffer == nullptr) {
            JpegLib_SetError(kJpegErrNoReadBuffer);
            return 0;
        }
        if (n > s->readBufferSize)
            n = s->readBufferSize;
        *buffer = s->readBuffer;
    }
    try {
        return static_cast<int32_t>(s->comFile->Read(*buffer, static_cast<uint32_t>(n)));
    } catch (...) {
        return 0;
    }
}
// A short write and a throw both set writeFailed, but only a write that returned adds to
// writtenCount.
int32_t ComWrite(JpegStream* s, const uint8_t* data, int32_t n) {
    if (n <= 0)
        return 0;
    try {
        const auto w = static_cast<int32_t>(s->comFile->Write(data, static_cast<uint32_t>(n)));
        s->writtenCount += w;
        if (w != n)
            s->writeFailed = 1;
        return w;
    } catch (...) {
        s->writeFailed = 1;
        return 0;
    }
}
int ComSeek(JpegStream* s, int32_t offset, int whence) {
    try {
        // The file's origins: 1 begin, 2 end, 3 current.
        const int origin = whence == 0 ? 1 : whence == 1 ? 3 : 2;
        // SetPosition knows nothing of baseOffset, so it is added here for seeks from the
        // beginning.
        s->comFile->SetPosition(whence == 0 ? offset + s->baseOffset : offset, origin);
        return 0;
    } catch (...) {
        JpegLib_SetError(kJpegErrSeek);
        return -1;
    }
}
int ComFlush(JpegStream* s) {
    try {
        s->comFile->Flush();
        return 0;
    } catch (...) {
        JpegLib_SetError(kJpegErrFlush);
        return -1;
    }
}
int ComSetLength(JpegStream* s, int32_t n) {
    try {
        // A length of zero or less leaves the file as it is. Otherwise baseOffset is added,
        // because n counts from the stream's own start and not the file's.
        if (n > 0)
            s->comFile->SetLength(n + s->baseOffset);
        return 0;
    } catch (...) {
        return -1;
    }
}
int ComNarrow(JpegStream* s, int32_t n) {
    s->baseOffset += n;
    return ComSeek(s, 0, 0);
}
int32_t ComSize(JpegStream* s) {
    try {
        s->comFile->Flush();
        return static_cast<int32_t>(s->comFile->Length()) - s->baseOffset;
    } catch (...) {
        return -1;
    }
}
int32_t ComTell(JpegStream* s) {
    try {
        return s->comFile->GetPosition() - s->baseOffset;
    } catch (...) {
        return -1;
    }
}

const JpegStreamOps kComFileOps = {ComGetc,  ComPutc,      ComRead,   ComWrite, ComSeek,
                                   ComFlush, ComSetLength, ComNarrow, ComSize,  ComTell};

// Two streams over one program file object: each operation starts at the stream's own position
// and records where it ended, so that neither disturbs the other.
template <typename Op> auto AtOwnPosition(JpegStream* s, Op op) -> decltype(op()) {
    try {
        // The other stream may have moved the file since this one last used it, so the stored
        // absolute position is restored before op runs.
        s->comFile->SetPosition(s->sharedPosition, 1);
    } catch (...) {
        JpegLib_SetError(kJpegErrSeek);
        return -1;
    }
    const auto result = op();
    try {
        // The position is recorded whatever op returned, since a short or failed operation may
        // also have moved the file. If it cannot be read back, the call reports -1 even though op
        // itself may have succeeded.
        s->sharedPosition = s->comFile->GetPosition();
    } catch (...) {
        return -1;
    }
    return result;
}
int SharedGetc(JpegStream* s) {
    return AtOwnPosition(s, [&] { return ComGetc(s); });
}
int SharedPutc(JpegStream* s, int byte) {
    return AtOwnPosition(s, [&] { return ComPutc(s, byte); });
}
int32_t SharedRead(JpegStream* s, uint8_t** buffer, int32_t n) {
    return AtOwnPosition(s, [&] { return ComRead(s, buffer, n); });
}
int32_t SharedWrite(JpegStream* s, const uint8_t* data, int32_t n) {
    return AtOwnPosition(s, [&] { return ComWrite(s, data, n); });
}
int SharedSeek(JpegStream* s, int32_t offset, int whence) {
    return AtOwnPosition(s, [&] { return ComSeek(s, offset, whence); });
}
int SharedNarrow(JpegStream* s, int32_t n) {
    return AtOwnPosition(s, [&] { return ComNarrow(s, n); });
}
// Answers from the stored position without touching the file object, whose own position may belong
// to the other stream.
int32_t SharedTell(JpegStream* s) {
    return s->sharedPosition - s->baseOffset;
}

// Flushing, setting the length and asking for the size use the plain functions. They do not work
// from the stream's position, and the next positioned operation restores its own place first.
const JpegStreamOps kSharedComFileOps = {SharedGetc, SharedPutc,   SharedRead,   SharedWrite, SharedSeek,
                                         ComFlush,   ComSetLength, SharedNarrow, ComSize,     SharedTell};

// ---- window over an underlying stream (kind 2) ---------------------------------------------

int WindowPutc(JpegStream* s, int byte) {
    const int r = MemPutc(s, byte);
    if (r >= 0)
        s->windowDirty = 1;
    return r;
}
int32_t WindowWrite(JpegStream* s, const uint8_t* data, int32_t n) {
    const int32_t w = MemWrite(s, data, n);
    if (w > 0)
        s->windowDirty = 1;
    return w;
}
// Whence 0 takes a position of the underlying stream, which must lie inside the window.
int WindowSeek(JpegStream* s, int32_t offset, int whence) {
    int64_t target;
    if (whence == 0) {
        // With the window at origin 4096 and length 1024, position 4100 becomes index 4, while
        // 5120 is just past the window and fails. The window is never moved from here; that takes
        // JpegLib_LoadWindow.
        target = int64_t{offset} - s->windowOrigin;
    } else if (whence == 1) {
        target = (s->current - s->begin) + int64_t{offset};
    } else {
        JpegLib_SetError(kJpegErrNotImplemented);
        return -1;
    }
    // An origin of -1 means no window has been loaded yet, so there is nothing to seek in.
    if (s->windowOrigin < 0 || target < 0 || target >= s->length) {
        JpegLib_SetError(kJpegErrSeek);
        return -1;
    }
    s->current = s->begin + target;
    return 0;
}
// Writes the whole window back at its origin, not just the changed bytes. This moves the
// underlying stream's position to the end of the window. The dirty flag is cleared only after a
// full write, so a failed one can be tried again.
int WindowFlush(JpegStream* s) {
    if (s->mode == kJpegModeRead || s->windowOrigin < 0)
        return 0;
    JpegStream* u = s->underlying;
    if (u->ops->seek(u, s->windowOrigin, 0) != 0)
        return -1;
    if (s->length > 0 && u->ops->write(u, s->begin, s->length) != s->length) {
        JpegLib_SetError(kJpegErrWrite);
        return -1;
    }
    s->windowDirty = 0;
    return u->ops->flush(u);
}
int WindowSetLength(JpegStream* s, int32_t n) {
    return s->underlying->ops->setLength(s->underlying, n);
}
int32_t WindowSize(JpegStream* s) {
    return s->underlying->ops->size(s->underlying);
}
// Reports a position in the underlying stream, matching what WindowSeek takes for whence 0. Before
// the first load this gives -1.
int32_t WindowTell(JpegStream* s) {
    return s->windowOrigin + static_cast<int32_t>(s->current - s->begin);
}

const JpegStreamOps kWindowOps = {MemGetc,     WindowPutc,      MemRead,   WindowWrite, WindowSeek,
                                  WindowFlush, WindowSetLength, MemNarrow, WindowSize,  WindowTell};

} // namespace

// ---- stream creation -----------------------------------------------------------------------

JpegStream* JpegLib_CreateMemoryStream(void* memory, int32_t length) {
    if (length < 0)
        length = 0;
    JpegStream* s = NewStream(kJpegStreamMemory, kJpegModeReadWrite, &kMemoryOps);
    if (s == nullptr)
        return nullptr;
    s->begin = s->current = static_cast<uint8_t*>(memory);
    s->length = length;
    s->end = s->begin + length;
    return s;
}

// At least one byte is allocated, and a growthStep of zero or less becomes 4096. The stream owns
// the block and releases it when destroyed.
JpegStream* JpegLib_CreateGrowableStream(int32_t initialCapacity, int32_t growthStep) {
    if (initialCapacity < 1)
        initialCapacity = 1;
    JpegStream* s = NewStream(kJpegStreamGrowable, kJpegModeReadWrite, &kMemoryOps);
    if (s == nullptr)
        return nullptr;
    s->ownedBlock = static_cast<uint8_t*>(ComMem_Alloc(static_cast<uint32_t>(initialCapacity), 1));
    if (s->ownedBlock == nullptr) {
        ComMem_Free(s);
        return nullptr;
    }
    s->begin = s->current = s->ownedBlock;
    s->capacity = s->length = initialCapacity;
    s->end = s->begin + initialCapacity;
    s->growthStep = growthStep > 0 ? growthStep : 4096;
    return s;
}

JpegStream* JpegLib_OpenFileStream(const char* name, int32_t mode) {
    FILE* f = std::fopen(name, JpegLib_ModeName(mode));
    if (f == nullptr) {
        JpegLib_SetErrorQuiet(kJpegErrOpen);
        return nullptr;
    }
    JpegStream* s = NewStream(kJpegStreamFile, mode, &kFileOps);
    if (s == nullptr) {
        std::fclose(f);
        return nullptr;
    }
    s->runtimeFile = f;
    // The name is kept so that JpegLib_ReopenStream can open the same file again.
    s->fileName = ComMem_DupA(name);
    return s;
}

// The file object is borrowed: destroying the stream neither closes nor frees it. Position 0 is
// the start of the file, not where the object stands now.
JpegStream* JpegLib_CreateFileStream(CComFile* file, int32_t mode) {
    JpegStream* s = NewStream(kJpegStreamFile, mode, &kComFileOps);
    if (s != nullptr)
        s->comFile = file;
    return s;
}

JpegStream* JpegLib_CreateWindowStream(JpegStream* underlying, uint8_t* buffer, int32_t capacity,
                                       int32_t owns) {
    if (underlying == nullptr || buffer == nullptr || capacity < 0) {
        JpegLib_SetError(kJpegErrStream);
        return nullptr;
    }
    JpegStream* s = NewStream(kJpegStreamWindow, underlying->mode, &kWindowOps);
    if (s == nullptr)
        return nullptr;
    // The window takes over the byte order, so the value functions read the same numbers through
    // it as through the underlying stream.
    s->hostByteOrder = underlying->hostByteOrder;
    s->dataByteOrder = underlying->dataByteOrder;
    s->swap = underlying->swap;
    s->underlying = underlying;
    s->windowBuffer = buffer;
    s->windowCapacity = capacity;
    // When owns is set, JpegLib_DestroyStream frees the buffer. If creation fails the buffer is
    // not freed, so it remains the caller's.
    s->ownsWindow = owns;
    // The window starts empty, with begin equal to end. Reads return nothing and seeks fail until
    // JpegLib_LoadWindow gives it a place.
    s->windowOrigin = -1;
    s->begin = s->current = s->end = buffer;
    return s;
}

// Returns 1 on success and 0 on failure, unlike the stream operations, which use 0 and -1. The
// caller must keep length within the capacity given at creation.
int JpegLib_LoadWindow(JpegStream* s, int32_t origin, int32_t length) {
    if (s->kind != kJpegStreamWindow || length < 0 || length > s->windowCapacity || origin < 0) {
        JpegLib_SetError(kJpegErrStream);
        return 0;
    }
    // What was written into the last window goes back to the underlying stream first.
    if (s->windowDirty && WindowFlush(s) != 0)
        return 0;
    // The origin may change only after the flush above, which uses the old one to know where the
    // bytes belong.
    s->windowOrigin = origin;
    s->begin = s->current = s->windowBuffer;
    s->length = length;
    s->end = s->begin + length;
    s->windowDirty = 0;
    // A write-only stream has nothing to read back, so its window starts as zeros.
    if (s->mode == kJpegModeWrite) {
        std::memset(s->begin, 0, static_cast<size_t>(length));
        return 1;
    }
    JpegStream* u = s->underlying;
    if (u->ops->seek(u, origin, 0) != 0)
        return 0;
    int32_t got = 0;
    // One read may return less than asked, for example 300 of 1024, so the loop goes on until the
    // window is full or nothing more comes. Passing a non-null p makes the underlying stream copy
    // into the window instead of lending its own memory.
    while (got < length) {
        uint8_t* p = s->begin + got;
        const int32_t n = u->ops->read(u, &p, length - got);
        if (n <= 0)
            break;
        got += n;
    }
    // Whatever lies past the end of the data reads as zeros, and the load still counts as a
    // success.
    std::memset(s->begin + got, 0, static_cast<size_t>(length - got));
    return 1;
}

JpegStream* JpegLib_CreateTempStream() {
    // In the system's temporary folder (TMPDIR, else /tmp), which ends in a separator.
    char name[4096];
    const DWORD folder = GetTempPathA(sizeof(name), name);
    static const char kTemplate[] = "jtempXXXXXX";
    // sizeof(kTemplate) is 12, counting the terminating zero, so the folder may take at most 4084
    // of the 4096 bytes.
    if (folder == 0 || folder + sizeof(kTemplate) > sizeof(name)) {
        JpegLib_SetErrorQuiet(kJpegErrOpen);
        return nullptr;
    }
    std::memcpy(name + folder, kTemplate, sizeof(kTemplate));
    // mkstemp makes a file no other temporary stream has.
    const int fd = ::mkstemp(name);
    FILE* f = fd < 0 ? nullptr : ::fdopen(fd, "wb+");
    if (f == nullptr) {
        // mkstemp has already created the file, so if fdopen fails both the descriptor and the
        // name must be cleaned up here.
        if (fd >= 0) {
            ::close(fd);
            std::remove(name);
        }
        JpegLib_SetErrorQuiet(kJpegErrOpen);
        return nullptr;
    }
    JpegStream* s = NewStream(kJpegStreamFile, kJpegModeReadWrite, &kFileOps);
    if (s == nullptr) {
        std::fclose(f);
        std::remove(name);
        return nullptr;
    }
    s->runtimeFile = f;
    s->fileName = ComMem_DupA(name);
    // Makes JpegLib_DestroyStream delete the file. A reopened stream does not get this flag, so
    // only the first stream removes it.
    s->temporary = 1;
    return s;
}

// Gives a second stream over the same data, starting at the first one's beginning. Fixed memory is
// shared, not copied. A named file gets its own handle, while a file object is shared by keeping
// separate positions. Growable memory and windows are refused.
JpegStream* JpegLib_ReopenStream(JpegStream* stream) {
    JpegStream* s = nullptr;
    if (stream->kind == kJpegStreamMemory) {
        s = JpegLib_CreateMemoryStream(stream->begin, stream->length);
        if (s != nullptr)
            s->mode = stream->mode;
    } else if (stream->kind == kJpegStreamFile && stream->fileName != nullptr) {
        // Opened again without truncating what the first stream holds.
        FILE* f = std::fopen(stream->fileName, stream->mode == kJpegModeRead ? "rb" : "rb+");
        if (f == nullptr) {
            JpegLib_SetErrorQuiet(kJpegErrOpen);
            return nullptr;
        }
        s = NewStream(kJpegStreamFile, stream->mode, &kFileOps);
        if (s == nullptr) {
            std::fclose(f);
            return nullptr;
        }
        s->runtimeFile = f;
        s->fileName = ComMem_DupA(stream->fileName);
        // Keeps any narrowing of the first stream, so position 0 means the same byte in both.
        s->baseOffset = stream->baseOffset;
        if (FileSeek(s, 0, 0) != 0) {
            JpegLib_DestroyStream(s);
            return nullptr;
        }
    } else if (stream->kind == kJpegStreamFile && stream->comFile != nullptr) {
        int32_t position;
        try {
            // Read before anything is changed, so a failure leaves the first stream as it was.
            position = stream->comFile->GetPosition();
        } catch (...) {
            JpegLib_SetError(kJpegErrSeek);
            return nullptr;
        }
        s = JpegLib_CreateFileStream(stream->comFile, stream->mode);
        if (s == nullptr)
            return nullptr;
        s->ops = &kSharedComFileOps;
        s->baseOffset = stream->baseOffset;
        s->sharedPosition = stream->baseOffset;
        // From now on the first stream keeps its own position too.
        if (stream->ops != &kSharedComFileOps) {
            // The first stream carries on from where the file object stood, while the new one
            // starts at baseOffset. If the first is already in shared mode, its stored position is
            // the right one and must not be replaced by the object's, which may belong to another
            // stream.
            stream->sharedPosition = position;
            stream->ops = &kSharedComFileOps;
        }
    } else {
        JpegLib_SetError(kJpegErrNotImplemented);
        return nullptr;
    }
    if (s != nullptr) {
        s->dataByteOrder = stream->dataByteOrder;
        s->swap = stream->swap;
    }
    return s;
}

// Releases what the stream owns, but not a borrowed file object, caller's memory or a window's
// underlying stream. A window is not written back here, so it has to be flushed first. The runtime
// file is closed before a temporary one is removed.
void JpegLib_DestroyStream(JpegStream* s) {
    if (s == nullptr)
        return;
    if (s->runtimeFile != nullptr)
        std::fclose(FileOf(s));
    if (s->temporary && s->fileName != nullptr)
        std::remove(s->fileName);
    if (s->kind == kJpegStreamWindow && s->ownsWindow)
        ComMem_Free(s->windowBuffer);
    ComMem_Free(s->fileName);
    ComMem_Free(s->readBuffer);
    ComMem_Free(s->ownedBlock);
    ComMem_Free(s);
}

// Order 1 equals the host order set at creation and clears swap, which makes the value functions
// little-endian; any other order makes them big-endian.
int JpegLib_SetStreamByteOrder(JpegStream* s, int32_t order) {
    s->dataByteOrder = order;
    s->swap = order != s->hostByteOrder ? 1 : 0;
    return 1;
}

// Needed before reading a file stream with a null buffer. The new buffer is obtained before the
// old is freed, so a failure keeps the old one usable. After a success, pointers from earlier
// reads are no longer valid.
int JpegLib_SetReadBuffer(JpegStream* s, int32_t size) {
    if (s->kind != kJpegStreamFile || size <= 0)
        return 0;
    auto* buffer = static_cast<uint8_t*>(ComMem_Alloc(static_cast<uint32_t>(size), 0));
    if (buffer == nullptr)
        return 0;
    ComMem_Free(s->readBuffer);
    s->readBuffer = buffer;
    s->readBufferSize = size;
    return 1;
}

// This and the calls below go through ops each time. The table must not be remembered elsewhere,
// because JpegLib_ReopenStream can switch a live stream to another one.
int JpegLib_StreamGetc(JpegStream* s) {
    return s->ops->getc(s);
}
int JpegLib_StreamPutc(JpegStream* s, int byte) {
    return s->ops->putc(s, byte);
}
int32_t JpegLib_StreamRead(JpegStream* s, uint8_t** buffer, int32_t n) {
    return s->ops->read(s, buffer, n);
}
int32_t JpegLib_StreamWrite(JpegStream* s, const void* data, int32_t n) {
    return s->ops->write(s, static_cast<const uint8_t*>(data), n);
}
int JpegLib_StreamSeek(JpegStream* s, int32_t offset, int whence) {
    return s->ops->seek(s, offset, whence);
}
int JpegLib_StreamFlush(JpegStream* s) {
    return s->ops->flush(s);
}
int JpegLib_StreamSetLength(JpegStream* s, int32_t n) {
    return s->ops->setLength(s, n);
}
int JpegLib_StreamNarrow(JpegStream* s, int32_t n) {
    return s->ops->narrow(s, n);
}
int32_t JpegLib_StreamSize(JpegStream* s) {
    return s->ops->size(s);
}
int32_t JpegLib_StreamTell(JpegStream* s) {
    return s->ops->tell(s);
}
int32_t JpegLib_WrittenCount(JpegStream* s) {
    return s->writtenCount;
}

// The value is put together by shifts, so the result does not depend on the processor's byte
// order. Bytes FF D8 give 0xFFD8 with swap set and 0xD8FF without. On a short read it returns -1
// and leaves *value alone, but a byte already read stays consumed.
int32_t JpegLib_ReadU16(JpegStream* s, uint16_t* value) {
    uint8_t bytes[2];
    uint8_t* p = bytes;
    if (s->ops->read(s, &p, 2) != 2)
        return -1;
    *value = s->swap ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[1] << 8 | p[0]);
    return 2;
}
// Returns the count from the stream's write, so anything other than 2 is a failure.
int32_t JpegLib_WriteU16(JpegStream* s, uint16_t value) {
    const uint8_t big[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    const uint8_t little[2] = {big[1], big[0]};
    return s->ops->write(s, s->swap ? big : little, 2);
}
int32_t JpegLib_ReadU32(JpegStream* s, uint32_t* value) {
    uint8_t bytes[4];
    uint8_t* p = bytes;
    if (s->ops->read(s, &p, 4) != 4)
        return -1;
    const uint32_t big = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    const uint32_t little = uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
    *value = s->swap ? big : little;
    return 4;
}
int32_t JpegLib_WriteU32(JpegStream* s, uint32_t value) {
    uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                        static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    // The bytes start out big-endian and are reversed for little-endian data: 0x01020304 goes out
    // as 04 03 02 01.
    if (!s->swap) {
        std::swap(bytes[0], bytes[3]);
        std::swap(bytes[1], bytes[2]);
    }
    return s->ops->write(s, bytes, 4);
}

int JpegLib_CopyStream(JpegStream* source, JpegStream* destination) {
    if (source->ops->seek(source, 0, 0) != 0)
        return -1;
    // Files are appended to. Memory is written at its current position, because seeking to the end
    // there lands on the last byte and would overwrite it.
    if (destination->kind == kJpegStreamFile || destination->kind == kJpegStreamWindow) {
        destination->ops->seek(destination, 0, 2);
    }
    // A growable source would go on delivering the zeros of its unused capacity, so its written
    // count sets the limit. Other sources are read until they end.
    int32_t remaining = source->kind == kJpegStreamGrowable ? source->writtenCount : INT32_MAX;
    uint8_t piece[1024];
    while (remaining > 0) {
        uint8_t* p = piece;
        const int32_t n = source->ops->read(source, &p, remaining < 1024 ? remaining : 1024);
        if (n <= 0)
            break;
        if (destination->ops->write(destination, p, n) != n)
            return -1;
        remaining -= n;
    }
    destination->ops->flush(destination);
    return 0;
}

// Unlike JpegLib_CopyStream, neither stream is moved first: copying runs from the source's current
// position to the destination's. It returns the number of bytes copied, or -1 if a write falls
// short.
int32_t JpegLib_CopyStreamCounted(JpegStream* source, JpegStream* destination) {
    int32_t total = 0;
    uint8_t piece[1024];
    for (;;) {
        uint8_t* p = piece;
        const int32_t n = source->ops->read(source, &p, 1024);
        if (n <= 0)
            break;
        if (destination->ops->write(destination, p, n) != n)
            return -1;
        total += n;
    }
    destination->ops->flush(destination);
    return total;
}

// ---- block buffers and bands ---------------------------------------------------------------

JpegBlockBuffer* JpegLib_CreateBlockBuffer(int32_t planeCount, JpegSize size) {
    if (planeCount < 1 || planeCount > 4)
        return nullptr;
    const uint64_t plane = uint64_t{size.width} * size.height;
    const uint64_t total = sizeof(JpegBlockBuffer) + plane * static_cast<uint64_t>(planeCount);
    // The total is worked out in 64 bits and limited, so the cast to uint32_t below cannot cut it
    // short.
    if (total > 0x7FFFFFFF)
        return nullptr;
    auto* b = static_cast<JpegBlockBuffer*>(ComMem_Alloc(static_cast<uint32_t>(total), 1));
    if (b == nullptr)
        return nullptr;
    b->planeCount = planeCount;
    b->width = static_cast<int32_t>(size.width);
    b->height = static_cast<int32_t>(size.height);
    auto* base = reinterpret_cast<uint8_t*>(b + 1);
    for (int32_t i = 0; i < planeCount; ++i)
        b->planes[i] = base + plane * static_cast<uint64_t>(i);
    return b;
}

void JpegLib_DestroyBlockBuffer(JpegBlockBuffer* buffer) {
    ComMem_Free(buffer);
}

// Pads a partly filled block by repeating its edge samples, which avoids a sharp step at the
// border. Valid sizes that are zero, negative or larger than the block leave it untouched.
void JpegLib_FillBlockEdges(JpegBlockBuffer* b) {
    if (b->validWidth <= 0 || b->validHeight <= 0 || b->validWidth > b->width || b->validHeight > b->height)
        return;
    for (int32_t p = 0; p < b->planeCount; ++p) {
        uint8_t* plane = b->planes[p];
        if (b->validWidth < b->width) {
            for (int32_t y = 0; y < b->validHeight; ++y) {
                uint8_t* row = plane + y * b->width;
                // With width 8 and validWidth 5, bytes 5 to 7 of the row take the value of byte 4.
                std::memset(row + b->validWidth, row[b->validWidth - 1],
                            static_cast<size_t>(b->width - b->validWidth));
            }
        }
        // Runs after the rows have been widened, so the copied row is already complete and the
        // lower right corner is filled too. With height 8 and validHeight 6, rows 6 and 7 become
        // copies of row 5.
        for (int32_t y = b->validHeight; y < b->height; ++y) {
            std::memcpy(plane + y * b->width, plane + (b->validHeight - 1) * b->width,
                        static_cast<size_t>(b->width));
        }
    }
}

// The heading has 8 columns for a rowLength of 8 and 16 for any other. The label before each line
// is the row number in hexadecimal, not a byte offset.
void JpegLib_DumpBytes(const uint8_t* data, int32_t rowLength, int32_t rows) {
    std::fputs(rowLength == 8 ? "    +0 +1 +2 +3 +4 +5 +6 +7\n"
                              : "    +0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +a +b +c +d +e +f\n",
               stderr);
    for (int32_t y = 0; y < rows; ++y) {
        std::fprintf(stderr, "%2x:", y);
        for (int32_t x = 0; x < rowLength; ++x)
            std::fprintf(stderr, " %02x", data[static_cast<size_t>(y) * rowLength + x]);
        std::fputs("\n", stderr);
    }
}

void JpegLib_DumpBlockBuffer(const JpegBlockBuffer* b) {
    std::fprintf(stderr, "# of components = %d\n", b->planeCount);
    // The logical size printed is the allocated width and height; the physical size is the valid
    // part that JpegLib_FillBlockEdges pads from.
    std::fprintf(stderr, "Logical size = (%d, %d), Physical size = (%d, %d)\n", b->width, b->height,
                 b->validWidth, b->validHeight);
    for (int32_t p = 0; p < b->planeCount; ++p) {
        std::fprintf(stderr, "[component#%d]\n", p);
        JpegLib_DumpBytes(b->planes[p], b->width, b->height);
    }
}
