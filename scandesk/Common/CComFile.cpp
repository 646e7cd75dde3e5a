/*
 * Buffers file reads and writes in one block, which either holds bytes read ahead or collects
 * output, as m_mode tells. Read, Write and SetPosition work on that block and reach the file
 * through the raw calls, whose bodies here do nothing and answer 0. In read mode the raw position
 * lies at the end of the m_fill bytes held; in write mode it lies where the first collected byte
 * will go. Without a buffer they pass straight to the raw calls. The short and long variants add
 * byte swapping on top.
 */
#include "scandesk/Common/CComFile.h"

#include <cstring>

#include "scandesk/Common/ComErrors.h"
#include "scandesk/Common/ComMem.h"
#include "scandesk/Common/SwapCopy.h"

namespace {
constexpr uint32_t kMinimumSizedBuffer = 0x4000;
constexpr uint32_t kSmallestBufferTried = 1024;
} // namespace

CComFile::CComFile()
    : m_byteOrder(kHostByteOrder), m_open(0), m_buffer(nullptr), m_fill(0), m_position(0), m_capacity(0),
      m_mode(kModeRead) {}

// Frees the buffer without flushing; collected output reaches the file only if Flush ran earlier.
CComFile::~CComFile() {
    m_buffer = ComMem_Free(m_buffer);
}

uint32_t CComFile::RawRead(void*, uint32_t) {
    return 0;
}
uint32_t CComFile::RawWrite(const void*, uint32_t) {
    return 0;
}
int32_t CComFile::RawTell() {
    return 0;
}
void CComFile::RawSeek(int32_t, int) {}
void CComFile::OpenAlways(int) {}
void CComFile::OpenExisting(int) {}
void CComFile::CreateEmpty() {}
void CComFile::Delete() {}
void CComFile::Close() {}
int CComFile::Exists() {
    return 0;
}
int CComFile::IsReadOnly() {
    return 0;
}
uint32_t CComFile::SizeByName() {
    return 0;
}
void CComFile::RenameA(const char*) {}
void CComFile::RenameW(const WCHAR*) {}
void CComFile::SetLength(int32_t) {}
uint32_t CComFile::Length() {
    return 0;
}
void* CComFile::DataPtr() {
    return nullptr;
}
void* CComFile::PositionPtr() {
    return nullptr;
}

// Position equal to fill marks the read buffer as used up. Both become m_capacity, not 0, so that
// the next small Read refills a whole buffer; a fill of 0 would send it to RawRead.
void CComFile::ResetBufferForOpen() {
    m_mode = kModeRead;
    m_fill = m_capacity;
    m_position = m_capacity;
}

void CComFile::DropBufferedBytes() {
    if (m_mode == kModeRead) {
        m_fill = m_position = m_capacity;
    } else {
        m_position = 0;
    }
}

// A size of -1 fits the buffer to the file, with at least 0x4000 bytes; 0 or another negative size
// leaves the file unbuffered. Flush comes first because freeing the block would lose collected
// output.
void CComFile::SetBufferSize(int32_t size) {
    Flush();
    m_buffer = ComMem_Free(m_buffer);
    m_fill = m_position = m_capacity = 0;
    m_mode = kModeRead;
    int64_t wanted = size;
    if (size == -1) {
        wanted = SizeByName();
        if (wanted < kMinimumSizedBuffer)
            wanted = kMinimumSizedBuffer;
    }
    if (wanted <= 0)
        return;
    uint32_t tried = static_cast<uint32_t>(wanted);
    void* buffer = ComMem_Alloc(tried, 0);
    // Halves the request until memory is found: 16384, 8192, 4096, 2048, then an error, as 1024 is
    // no longer tried.
    while (buffer == nullptr) {
        tried /= 2;
        if (tried <= kSmallestBufferTried)
            ComThrow(kComErrOutOfMemory);
        buffer = ComMem_Alloc(tried, 0);
    }
    m_buffer = buffer;
    m_fill = m_position = m_capacity = tried;
}

// Leaves write mode on; the raw and logical positions then agree.
void CComFile::Flush() {
    if (m_buffer == nullptr || m_mode == kModeRead)
        return;
    if (m_position > 0)
        RawWrite(m_buffer, m_position);
    m_position = 0;
}

uint32_t CComFile::Read(void* destination, uint32_t count) {
    if (m_buffer == nullptr)
        return RawRead(destination, count);
    if (m_mode == kModeWrite) {
        Flush();
        m_fill = m_position = m_capacity;
        m_mode = kModeRead;
    }
    auto* out = static_cast<unsigned char*>(destination);
    uint32_t done = 0;
    while (done < count) {
        const uint32_t remaining = count - done;
        if (m_position == m_fill) {
            if (remaining > m_fill || m_fill == 0) {
                // Large requests (and a buffer that came back empty) go straight to the file.
                return done + RawRead(out + done, remaining);
            }
            m_fill = RawRead(m_buffer, m_fill);
            m_position = 0;
            // A refill of 0 bytes makes the next turn take the direct branch above, which ends the
            // loop.
            if (m_fill == 0)
                continue;
        }
        const uint32_t available = m_fill - m_position;
        const uint32_t piece = remaining < available ? remaining : available;
        std::memcpy(out + done, static_cast<unsigned char*>(m_buffer) + m_position, piece);
        m_position += piece;
        done += piece;
    }
    return done;
}

uint32_t CComFile::Write(const void* source, uint32_t count) {
    if (m_buffer == nullptr)
        return RawWrite(source, count);
    // With 4096 bytes held and 100 used, the seek is -3996; without it the output would land
    // behind the read-ahead.
    if (m_mode == kModeRead) {
        // Bring the raw position back from the read-ahead to the logical position.
        RawSeek(static_cast<int32_t>(m_position) - static_cast<int32_t>(m_fill), 3);
        m_position = 0;
        m_fill = m_capacity;
        m_mode = kModeWrite;
    }
    const auto* in = static_cast<const unsigned char*>(source);
    uint32_t done = 0;
    while (done < count) {
        const uint32_t remaining = count - done;
        // Only an empty buffer may be bypassed, or these bytes would overtake the collected ones.
        if (m_position == 0 && remaining > m_capacity)
            return done + RawWrite(in + done, remaining);
        const uint32_t room = m_capacity - m_position;
        const uint32_t piece = remaining < room ? remaining : room;
        std::memcpy(static_cast<unsigned char*>(m_buffer) + m_position, in + done, piece);
        m_position += piece;
        done += piece;
        if (m_position == m_capacity) {
            RawWrite(m_buffer, m_capacity);
            m_position = 0;
        }
    }
    return done;
}

// The logical position: with the raw one at 4096, 4096 bytes held and 100 used, reading stands at
// 100.
int32_t CComFile::GetPosition() {
    if (m_buffer == nullptr)
        return RawTell();
    if (m_mode == kModeRead)
        return RawTell() - static_cast<int32_t>(m_fill) + static_cast<int32_t>(m_position);
    return RawTell() + static_cast<int32_t>(m_position);
}

// Origin 1 counts from the start, 2 from the end, 3 from the logical position.
void CComFile::SetPosition(int32_t offset, int origin) {
    if (m_buffer == nullptr) {
        RawSeek(offset, origin);
        return;
    }
    if (origin == 1 && offset == GetPosition())
        return;
    // A used-up buffer is not searched, since a direct read may have moved the raw position away
    // from its contents.
    if (m_mode == kModeRead && m_position < m_fill) {
        int64_t target = offset;
        if (origin == 2)
            target = static_cast<int64_t>(Length()) + offset;
        if (origin == 3)
            target = static_cast<int64_t>(GetPosition()) + offset;
        const int64_t bufferStart = static_cast<int64_t>(RawTell()) - m_fill;
        const int64_t index = target - bufferStart;
        if (origin >= 1 && origin <= 3 && index >= 0 && index < m_fill) {
            m_position = static_cast<uint32_t>(index);
            return;
        }
    }
    Flush();
    // RawSeek counts from the raw position, which is ahead by the unread bytes: 10 forward with
    // 100 of 4096 used becomes -3986. In write mode Flush has already removed the difference.
    if (origin == 3 && m_mode == kModeRead)
        offset += static_cast<int32_t>(m_position) - static_cast<int32_t>(m_fill);
    RawSeek(offset, origin);
    DropBufferedBytes();
}

// Count is in items, the answer in bytes; only the bytes really read are swapped.
uint32_t CComFile::ReadShorts(void* destination, uint32_t count) {
    const uint32_t bytes = Read(destination, count * 2);
    if (m_byteOrder != kHostByteOrder)
        SwapCopy16(destination, destination, bytes);
    return bytes;
}

uint32_t CComFile::ReadLongs(void* destination, uint32_t count) {
    const uint32_t bytes = Read(destination, count * 4);
    if (m_byteOrder != kHostByteOrder)
        SwapCopy32(destination, destination, bytes);
    return bytes;
}

// Swaps the caller's own data in place, so it must be writable. With keep 0 the order is restored
// afterwards, even when Write throws; otherwise the data stays swapped.
uint32_t CComFile::WriteShorts(void* source, uint32_t count, int keep) {
    const bool swap = m_byteOrder != kHostByteOrder;
    if (swap)
        SwapCopy16(source, source, count * 2);
    uint32_t written = 0;
    try {
        written = Write(source, count * 2);
    } catch (...) {
        if (swap && !keep)
            SwapCopy16(source, source, count * 2);
        throw;
    }
    if (swap && !keep)
        SwapCopy16(source, source, count * 2);
    return written;
}

// Works as WriteShorts does, on items of 4 bytes.
uint32_t CComFile::WriteLongs(void* source, uint32_t count, int keep) {
    const bool swap = m_byteOrder != kHostByteOrder;
    if (swap)
        SwapCopy32(source, source, count * 4);
    uint32_t written = 0;
    try {
        written = Write(source, count * 4);
    } catch (...) {
        if (swap && !keep)
            SwapCopy32(source, source, count * 4);
        throw;
    }
    if (swap && !keep)
        SwapCopy32(source, source, count * 4);
    return written;
}
