/*
 * Carries out the raw file operations on a C runtime stream and turns reported failures into
 * thrown errno values. The calls checked this way clear errno first, so a value left by earlier
 * work is not taken for theirs. Bytes can wait in two places, the toolkit buffer of the base class
 * and the stream's own buffer below it; Flush empties them in that order, and both size queries
 * call it before asking the system. OpenExisting sets the stream that the raw operations need, and
 * Close clears it.
 */
#include "scandesk/Common/CStdFile.h"

#include <cerrno>

#include "platform/files/CrtFiles.h"
#include "scandesk/Common/ComErrors.h"

namespace {

// A failed runtime call passes its errno on; errno 0 means the call did not really fail.
void ThrowErrnoIfSet() {
    const int error = errno;
    if (error != 0)
        ComThrow(static_cast<unsigned long>(error));
}

} // namespace

CStdFile::CStdFile() : m_stream(nullptr), m_lastAccess(LastAccess::None) {}

CStdFile::CStdFile(const WCHAR* path) : m_stream(nullptr), m_lastAccess(LastAccess::None) {
    m_names.SetW(path);
}

CStdFile::CStdFile(const char* path) : m_stream(nullptr), m_lastAccess(LastAccess::None) {
    m_names.SetA(path);
}

CStdFile::~CStdFile() {
    if (m_stream != nullptr)
        std::fclose(m_stream);
}

FILE* CStdFile::Stream() {
    if (m_stream == nullptr)
        ComThrow(kComErrPixelType);
    return m_stream;
}

void CStdFile::SwitchAccess(LastAccess next) {
    // Seeking by 0 from the current place satisfies the runtime's rule without moving the
    // position. Read, Read, Write costs one seek, before the Write; after an open or RawSeek the
    // state is None and none is needed.
    if (m_lastAccess != LastAccess::None && m_lastAccess != next)
        std::fseek(m_stream, 0, SEEK_CUR);
    m_lastAccess = next;
}

uint32_t CStdFile::RawRead(void* buffer, uint32_t count) {
    FILE* stream = Stream();
    SwitchAccess(LastAccess::Read);
    errno = 0;
    const size_t got = std::fread(buffer, 1, count, stream);
    // A short count without the error flag is just the end of the file and is returned as it is.
    // The flag is sticky, so it is cleared; otherwise a later short read at the end would look
    // like a failure.
    if (got < count && std::ferror(stream)) {
        std::clearerr(stream);
        ThrowErrnoIfSet();
    }
    return static_cast<uint32_t>(got);
}

uint32_t CStdFile::RawWrite(const void* buffer, uint32_t count) {
    FILE* stream = Stream();
    SwitchAccess(LastAccess::Write);
    errno = 0;
    const size_t put = std::fwrite(buffer, 1, count, stream);
    // Unlike a read, a write has no harmless short count, so the error flag is not consulted.
    if (put < count) {
        std::clearerr(stream);
        ThrowErrnoIfSet();
    }
    return static_cast<uint32_t>(put);
}

int32_t CStdFile::RawTell() {
    FILE* stream = Stream();
    errno = 0;
    const long position = std::ftell(stream);
    if (position < 0)
        ThrowErrnoIfSet();
    return static_cast<int32_t>(position);
}

void CStdFile::RawSeek(int32_t offset, int origin) {
    FILE* stream = Stream();
    int whence;
    switch (origin) {
    case 1:
        whence = SEEK_SET;
        break;
    case 2:
        whence = SEEK_END;
        break;
    case 3:
        whence = SEEK_CUR;
        break;
    default:
        ComThrow(kComErrPixelType);
    }
    errno = 0;
    if (std::fseek(stream, offset, whence) != 0)
        ThrowErrnoIfSet();
    // The seek itself allows either kind of access next, so SwitchAccess need not add another.
    m_lastAccess = LastAccess::None;
}

void CStdFile::OpenAlways(int mode) {
    // The check has to come first, because CreateEmpty truncates a file that is already there. It
    // also leaves the file closed, so the actual opening is done by OpenExisting.
    if (!Exists())
        CreateEmpty();
    OpenExisting(mode);
}

void CStdFile::OpenExisting(int mode) {
    if (m_names.W() == nullptr)
        ComThrow(kComErrPixelType);
    const WCHAR* how;
    switch (mode) {
    case 1:
        how = u"rb";
        break;
    case 2:
    case 3:
        // Both writing modes use "rb+", since a "wb" mode would truncate the existing contents.
        how = u"rb+";
        break;
    default:
        ComThrow(kComErrPixelType);
    }
    // Closed only after name and mode have passed, so a bad argument leaves the current stream
    // open. Callers flush beforehand, as Close does not write the toolkit buffer.
    if (m_stream != nullptr)
        Close();
    errno = 0;
    m_stream = _wfsopen(m_names.W(), how, _SH_DENYNO);
    if (m_stream == nullptr) {
        ThrowErrnoIfSet();
        // Throws even with errno 0, because there is no stream to carry on with.
        ComThrow(kComErrPixelType);
    }
    m_open = 1;
    m_lastAccess = LastAccess::None;
    ResetBufferForOpen();
}

void CStdFile::CreateEmpty() {
    if (m_names.W() == nullptr)
        ComThrow(kComErrPixelType);
    errno = 0;
    // Opening with "wb+" does all the work, creating or truncating the file; the local stream is
    // closed at once and m_stream is not touched.
    FILE* stream = _wfsopen(m_names.W(), u"wb+", _SH_DENYNO);
    if (stream == nullptr) {
        ThrowErrnoIfSet();
        return;
    }
    std::fclose(stream);
}

void CStdFile::Delete() {
    if (m_names.W() == nullptr)
        ComThrow(kComErrPixelType);
    if (m_stream != nullptr)
        Close();
    errno = 0;
    if (_wremove(m_names.W()) != 0)
        ThrowErrnoIfSet();
}

void CStdFile::Close() {
    if (m_stream != nullptr)
        std::fclose(m_stream);
    m_stream = nullptr;
    m_open = 0;
}

int CStdFile::Exists() {
    struct _stat status;
    return m_names.W() != nullptr && _wstat(m_names.W(), &status) == 0 ? 1 : 0;
}

int CStdFile::IsReadOnly() {
    struct _stat status;
    if (m_names.W() == nullptr || _wstat(m_names.W(), &status) != 0)
        return 0;
    // Judged by the write permission bit alone; a missing name or file answers 0.
    return (status.st_mode & _S_IWRITE) == 0 ? 1 : 0;
}

uint32_t CStdFile::SizeByName() {
    // Pending bytes must reach the file first, or the size found by name would leave them out.
    // Works without an open stream, unlike Length.
    Flush();
    struct _stat status;
    if (m_names.W() == nullptr || _wstat(m_names.W(), &status) != 0)
        return 0;
    return static_cast<uint32_t>(status.st_size);
}

void CStdFile::RenameA(const char* newName) {
    WCHAR wide[MAX_PATH];
    FileNames_AnsiToWidePath(newName, wide);
    RenameW(wide);
}

void CStdFile::RenameW(const WCHAR* newName) {
    if (m_names.W() == nullptr)
        ComThrow(kComErrPixelType);
    errno = 0;
    if (_wrename(m_names.W(), newName) != 0) {
        ThrowErrnoIfSet();
        return;
    }
    // The stored name changes only after a successful rename, so on failure the object still
    // refers to the old path.
    m_names.SetW(newName);
}

void CStdFile::Flush() {
    // The toolkit buffer goes first: its bytes land in the stream, and fflush then passes them on.
    // In the reverse order they would stay behind in the stream's buffer.
    CComFile::Flush();
    if (m_stream != nullptr)
        std::fflush(m_stream);
}

void CStdFile::SetLength(int32_t length) {
    if (length <= 0)
        return;
    // Taken before the flush and the seeks below, so that the caller's position can be restored at
    // the end.
    const int32_t logical = GetPosition();
    Flush();
    // Only a file shorter than the length grows; writing the zero into a longer file would
    // overwrite one of its bytes.
    if (Length() < static_cast<uint32_t>(length)) {
        // One zero at the last offset extends the file: to reach 100 bytes from 10, it is written
        // at offset 99.
        RawSeek(length - 1, 1);
        const unsigned char zero = 0;
        RawWrite(&zero, 1);
        std::fflush(Stream());
    }
    RawSeek(logical, 1);
    // The stream was moved underneath the toolkit buffer, so what the buffer holds no longer
    // matches the position.
    DropBufferedBytes();
}

uint32_t CStdFile::Length() {
    Flush();
    struct _stat status;
    errno = 0;
    if (_fstat(_fileno(Stream()), &status) != 0) {
        ThrowErrnoIfSet();
        return 0;
    }
    return static_cast<uint32_t>(status.st_size);
}
