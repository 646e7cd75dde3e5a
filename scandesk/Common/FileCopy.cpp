/*
 * Copies bytes between toolkit files and shifts them within one file. CopyFile opens both ends,
 * sizes the work buffer and leaves the transfer to CopyBytes, which picks a route by whether
 * either end is a memory file. ShiftBytes works in place and chooses its direction so that
 * overlapping ranges survive. Both move the files' current positions as they go, and progress
 * reports can end either one early by throwing.
 */
#include "scandesk/Common/FileCopy.h"

#include <cstring>

#include "scandesk/Common/CComFile.h"
#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/Common/ComErrors.h"
#include "scandesk/Common/CopyBuffer.h"
#include "scandesk/Common/StFileOpen.h"

namespace {

// 512 KiB; CopyFile asks for less when the source is shorter.
constexpr uint32_t kLargestCopyBuffer = 0x80000;
constexpr long kCopySeekOutside = 38;

bool IsMemoryFile(CComFile* file) {
    return file->FileType() == 4 || file->FileType() == 5;
}

// Bytes of a memory file from its position to its end.
uint32_t RemainingBytes(CComFile* file) {
    // Relies on the position not lying beyond the length, as the difference is unsigned.
    return file->Length() - static_cast<uint32_t>(file->GetPosition());
}

// Makes room for count bytes at a memory file's position.
void EnsureRoom(CComFile* file, uint32_t count) {
    // Added in 64 bits so that a sum past 32 bits is noticed instead of wrapping.
    const uint64_t end = static_cast<uint64_t>(file->GetPosition()) + count;
    if (end > UINT32_MAX)
        ComThrow(kComErrOutOfMemory);
    if (end > file->Length()) {
        // SetLength may move the position, so it is saved and put back. With position 90, length
        // 100 and count 20, the file grows to 110 and the position returns to 90.
        const int32_t position = file->GetPosition();
        file->SetLength(static_cast<int32_t>(end));
        file->SetPosition(position, 1);
    }
}

} // namespace

// The work buffer is used just when neither end is a memory file. Otherwise the bytes go straight
// from or into the memory file's contents, in one step and without reports in between.
uint32_t CopyBytes(CopyBuffer* buffer, CComFile* source, CComFile* destination, uint32_t count,
                   ComProgressCallback progress, void* user) {
    const auto total = static_cast<int32_t>(count);
    ComProgress_Report(progress, 0, total, user);
    uint32_t done = 0;
    if (IsMemoryFile(source)) {
        // The contents are read in place; never past the end of the source.
        const uint32_t available = RemainingBytes(source);
        done = count < available ? count : available;
        destination->Write(source->PositionPtr(), done);
        // Access through PositionPtr does not advance the file, so the position is moved on by
        // hand, relative to where it stands (origin 3).
        source->SetPosition(static_cast<int32_t>(done), 3);
    } else if (IsMemoryFile(destination)) {
        // Room is made first, because PositionPtr must point at enough bytes for the whole read.
        EnsureRoom(destination, count);
        done = source->Read(destination->PositionPtr(), count);
        destination->SetPosition(static_cast<int32_t>(done), 3);
    } else {
        while (done < count) {
            const uint32_t want = count - done < buffer->Size() ? count - done : buffer->Size();
            const uint32_t got = source->Read(buffer->Data(), want);
            // A read of 0 bytes means the source ended early; done then tells the caller how much
            // arrived.
            if (got == 0)
                break;
            destination->Write(buffer->Data(), got);
            done += got;
            ComProgress_Report(progress, static_cast<int32_t>(done), total, user);
        }
    }
    // Sent even when the source ended early, so a progress display reaches its end. An answer of 0
    // here still cancels, although the bytes are already copied.
    ComProgress_Report(progress, total, total, user);
    return done;
}

void CopyFile(CComFile* source, CComFile* destination, ComProgressCallback progress, void* user) {
    StFileOpen openSource(source, 1);
    // Must be asked before the destination is opened, since opening creates it and the clean-up
    // below could no longer tell whose file it is.
    const bool existed = destination->Exists() != 0;
    const uint32_t length = source->Length();
    // Allocated before the try block, so running out of memory here leaves the destination
    // untouched.
    CopyBuffer buffer(length < kLargestCopyBuffer ? length : kLargestCopyBuffer);
    try {
        if (IsMemoryFile(destination))
            static_cast<CMemoryFile*>(destination)->Reset(length);
        if (existed) {
            destination->OpenExisting(2);
        } else {
            destination->OpenAlways(2);
        }
        source->SetPosition(0, 1);
        destination->SetPosition(0, 1);
        CopyBytes(&buffer, source, destination, length, progress, user);
        // Close never writes pending buffered bytes: the copy is complete only after Flush.
        destination->Flush();
        destination->Close();
    } catch (unsigned long) {
        // The handle is closed before the deletion. A destination that existed beforehand is kept,
        // though its contents may be partly overwritten.
        destination->Close();
        if (!existed && destination->Exists())
            destination->Delete();
        throw;
    }
}

// Reading and writing share one file position, so the disk routes set it before each read and
// again before each write.
uint32_t ShiftBytes(CopyBuffer* buffer, CComFile* file, int32_t shift, uint32_t count,
                    ComProgressCallback progress, void* user) {
    if (shift == 0)
        return count;
    const auto total = static_cast<int32_t>(count);
    ComProgress_Report(progress, 0, total, user);
    const int32_t start = file->GetPosition();
    // Widened to 64 bits so that the sum cannot overflow before the test.
    if (start + static_cast<int64_t>(shift) < 0)
        throw kCopySeekOutside;
    if (IsMemoryFile(file)) {
        const uint32_t available = RemainingBytes(file);
        const uint32_t moved = count < available ? count : available;
        // The position is put at the target so that EnsureRoom measures from there: start 10,
        // shift 5 and 20 bytes need a length of 35.
        file->SetPosition(start + shift, 1);
        EnsureRoom(file, moved);
        file->SetPosition(start, 1);
        // Fetched after EnsureRoom, so that it refers to the contents as they are after any
        // growth. The ranges may overlap, which memmove allows.
        auto* base = static_cast<unsigned char*>(file->DataPtr());
        std::memmove(base + start + shift, base + start, moved);
        return count;
    }
    // At least 1, so that the loops make headway with an empty buffer size.
    const uint32_t piece = buffer->Size() > 0 ? buffer->Size() : 1;
    uint32_t moved = 0;
    if (shift < 0) {
        // Forwards: each piece is written below where it was read, behind the reading.
        while (moved < count) {
            // With start 100, shift -10, count 50 and a piece of 20, bytes 100 to 119 go to 90,
            // then 120 to 139 go to 110. What gets overwritten has been read already.
            const uint32_t want = count - moved < piece ? count - moved : piece;
            file->SetPosition(start + static_cast<int32_t>(moved), 1);
            const uint32_t got = file->Read(buffer->Data(), want);
            if (got == 0)
                return moved;
            file->SetPosition(start + static_cast<int32_t>(moved) + shift, 1);
            file->Write(buffer->Data(), got);
            moved += got;
            ComProgress_Report(progress, static_cast<int32_t>(moved), total, user);
        }
    } else {
        // Backwards from the end: each piece is written above where it was read.
        uint32_t remaining = count;
        while (remaining > 0) {
            const uint32_t want = remaining < piece ? remaining : piece;
            // With start 100, shift 10, count 50 and a piece of 20, the pieces start at 130, 110
            // and 100; the last holds the 10 bytes left over. Going upwards instead would
            // overwrite bytes 120 to 129 before their turn.
            const int32_t from = start + static_cast<int32_t>(remaining - want);
            file->SetPosition(from, 1);
            const uint32_t got = file->Read(buffer->Data(), want);
            file->SetPosition(from + shift, 1);
            file->Write(buffer->Data(), got);
            remaining -= want;
            moved += want;
            ComProgress_Report(progress, static_cast<int32_t>(moved), total, user);
        }
    }
    file->Flush();
    return count;
}
