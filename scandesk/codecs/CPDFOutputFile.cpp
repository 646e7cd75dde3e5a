#include "scandesk/codecs/CPDFOutputFile.h"

#include <cstdio>

#include "platform/windows.h"
#include "scandesk/Common/CWinFile.h"
#include "scandesk/Common/ComErrors.h"

namespace {
// Large enough that the pieces of a page reach the disk in large writes.
constexpr int32_t kBufferBytes = 0x40000;
constexpr int kMemoryFileType = 4;
} // namespace

CPDFOutputFile::CPDFOutputFile(CComFile* file) : m_file(file) {
    m_open = 1;
    SetBufferSize(kBufferBytes);
}

void CPDFOutputFile::Place(int64_t position) {
    if (position != m_filePosition)
        m_file->SetPosition(static_cast<int32_t>(position), 1);
    m_filePosition = position;
}

void CPDFOutputFile::Put(const void* bytes, uint32_t count) {
    m_filePosition = -1; // unknown should the write fail
    m_file->Write(bytes, count);
    m_file->Flush();
}

uint32_t CPDFOutputFile::RawRead(void*, uint32_t) {
    return 0;
}

uint32_t CPDFOutputFile::RawWrite(const void* buffer, uint32_t count) {
    const int64_t end = m_rawPosition + count;
    if (end > m_rawEnd && !m_tail.empty()) {
        // The tail first, beyond the bytes to come: until they are all written, the file still ends
        // in it (the bytes between are no object any section names). A disk file is written past
        // its end, leaving a hole; a memory file cannot be positioned there, and is grown first.
        if (m_file->GetType() == kMemoryFileType)
            m_file->SetLength(static_cast<int32_t>(end));
        Place(end);
        Put(m_tail.data(), static_cast<uint32_t>(m_tail.size()));
        m_filePosition = end + static_cast<int64_t>(m_tail.size());
    }
    Place(m_rawPosition);
    Put(buffer, count);
    m_filePosition = end;
    m_rawPosition = end;
    if (end > m_rawEnd)
        m_rawEnd = end;
    return count;
}

int32_t CPDFOutputFile::RawTell() {
    return static_cast<int32_t>(m_rawPosition);
}

void CPDFOutputFile::RawSeek(int32_t offset, int origin) {
    switch (origin) {
    case 1:
        m_rawPosition = offset;
        break;
    case 2:
        m_rawPosition = m_rawEnd + offset;
        break;
    case 3:
        m_rawPosition += offset;
        break;
    default:
        ComThrow(87L);
    }
}

void CPDFOutputFile::SetLength(int32_t length) {
    // Bytes waiting in the buffer at or past the new end would be cut off as soon as they were
    // written: they are dropped instead (a page the disk refused is not written again first).
    if (m_buffer != nullptr && m_mode == kModeWrite && m_position > 0 && RawTell() >= length)
        m_position = 0;
    Flush();
    Cut(length);
    m_rawPosition = m_rawEnd = length;
    DropBufferedBytes();
}

uint32_t CPDFOutputFile::Length() {
    Flush();
    return static_cast<uint32_t>(m_rawEnd);
}

void CPDFOutputFile::Settle(int32_t xrefPosition) {
    Flush();
    // The revision's own trailer now ends the file: the tail that named the one before goes.
    Cut(m_rawEnd);
    // On the disk itself, not only in the system's cache: a power cut leaves the revision too.
    if (auto* disk = dynamic_cast<CWinFile*>(m_file); disk != nullptr && disk->IsOpen())
        FlushFileBuffers(disk->Handle());
    char tail[48];
    const int n =
        std::snprintf(tail, sizeof tail, "\nstartxref\n%ld\n%%%%EOF\n", static_cast<long>(xrefPosition));
    m_tail.assign(tail, static_cast<size_t>(n));
}

void CPDFOutputFile::Finish() {
    Flush();
    Cut(m_rawEnd);
}

void CPDFOutputFile::Cut(int64_t length) {
    m_filePosition = -1;
    m_file->SetLength(static_cast<int32_t>(length));
    m_file->SetPosition(static_cast<int32_t>(length), 1);
    m_filePosition = length;
}
