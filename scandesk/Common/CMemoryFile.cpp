/*
 * Serves reads, writes and seeks by copying to and from one memory block. A length given to the
 * constructor or to Reset stands without a block until OpenExisting or CreateEmpty allocates one.
 * Once a block exists, a write past its end and SetLength both go through ResizeBlock, which also
 * replaces a caller's attached block by an own one. The attached flag decides whether DropBlock
 * frees the block, so it has to change together with the data pointer.
 */
#include "scandesk/Common/CMemoryFile.h"

#include <cstring>

#include "scandesk/Common/ComErrors.h"
#include "scandesk/Common/ComMem.h"

namespace {
constexpr long kMemoryFileNotOpen = 2;
constexpr long kMemoryFileBadArgument = 87;
constexpr long kMemoryFileSeekOutside = 38;
constexpr char kMemoryFileName[] = "CMemoryFile";
constexpr WCHAR kMemoryFileNameW[] = u"CMemoryFile";
} // namespace

CMemoryFile::CMemoryFile() : m_attached(0), m_data(nullptr) {}

CMemoryFile::CMemoryFile(uint32_t length) : m_attached(0), m_data(nullptr) {
    m_fill = length;
}

CMemoryFile::CMemoryFile(void* block, uint32_t length) : m_attached(1), m_data(block) {
    m_fill = length;
}

CMemoryFile::~CMemoryFile() {
    DropBlock();
}

// Leaves length and position alone: CreateEmpty still needs the old length for its new block, and
// the other callers set both themselves.
void CMemoryFile::DropBlock() {
    if (!m_attached)
        ComMem_Free(m_data);
    m_data = nullptr;
    m_attached = 0;
}

void CMemoryFile::ResizeBlock(uint32_t length) {
    if (m_attached) {
        void* own = ComMem_Alloc(length, 1);
        if (own == nullptr)
            ComThrow(kComErrOutOfMemory);
        // Copies the smaller of the old and new lengths, so neither block is overrun: 10 bytes
        // resized to 4 copy 4, resized to 20 copy 10.
        std::memcpy(own, m_data, m_fill < length ? m_fill : length);
        m_data = own;
        m_attached = 0;
    } else {
        void* resized = ComMem_Realloc(m_data, length);
        if (resized == nullptr)
            ComThrow(kComErrOutOfMemory);
        m_data = resized;
    }
    // Set last, because the copy above needs the old length, and a failed allocation must leave
    // the length matching the old block. The position is left to the caller, which matters when
    // shrinking.
    m_fill = length;
}

uint32_t CMemoryFile::RawRead(void* buffer, uint32_t count) {
    if (m_data == nullptr)
        throw kMemoryFileNotOpen;
    // Cannot wrap, because RawSeek and SetLength keep the position within the length. With length
    // 10 and position 7, a request for 5 bytes delivers 3; at the end it delivers 0.
    const uint32_t available = m_fill - m_position;
    const uint32_t piece = count < available ? count : available;
    std::memcpy(buffer, static_cast<unsigned char*>(m_data) + m_position, piece);
    m_position += piece;
    return piece;
}

uint32_t CMemoryFile::RawWrite(const void* buffer, uint32_t count) {
    if (m_data == nullptr) {
        // Makes a block of exactly count bytes and sets the position to 0. A count of 0 makes
        // none, hence the second check.
        SetLength(static_cast<int32_t>(count));
        if (m_data == nullptr)
            throw kMemoryFileNotOpen;
    }
    // Compares the room left instead of adding first, which could wrap. With length 10, position 8
    // and count 5, the room is 2, so the block grows to 13.
    if (m_fill - m_position < count) {
        // Added in 64 bits: in 32 bits, position 4294967290 plus 10 would wrap to 4 and pass for a
        // small block.
        const uint64_t end = static_cast<uint64_t>(m_position) + count;
        if (end > UINT32_MAX)
            ComThrow(kComErrOutOfMemory);
        ResizeBlock(static_cast<uint32_t>(end));
    }
    std::memcpy(static_cast<unsigned char*>(m_data) + m_position, buffer, count);
    m_position += count;
    return count;
}

int32_t CMemoryFile::RawTell() {
    if (m_data == nullptr)
        throw kMemoryFileNotOpen;
    return static_cast<int32_t>(m_position);
}

void CMemoryFile::RawSeek(int32_t offset, int origin) {
    if (m_data == nullptr)
        throw kMemoryFileNotOpen;
    // Wide enough for any 32-bit length or position plus a signed offset, so the range check below
    // sees the true target.
    int64_t target;
    switch (origin) {
    case 1:
        target = offset;
        break;
    case 2:
        target = static_cast<int64_t>(m_fill) + offset;
        break;
    case 3:
        target = static_cast<int64_t>(m_position) + offset;
        break;
    default:
        throw kMemoryFileBadArgument;
    }
    // A target equal to the length is allowed, so that a following write appends. For length 100,
    // offset -30 from the end gives 70, while offset 1 throws.
    if (target < 0 || target > m_fill)
        throw kMemoryFileSeekOutside;
    m_position = static_cast<uint32_t>(target);
}

void CMemoryFile::OpenAlways(int mode) {
    // The qualified name bypasses virtual dispatch, so a derived class's OpenExisting is not run
    // from here.
    CMemoryFile::OpenExisting(mode);
}

void CMemoryFile::OpenExisting(int) {
    // An existing block keeps its contents, whatever the mode. At length 0 no block is made, so
    // RawRead still throws after opening.
    if (m_data == nullptr && m_fill > 0) {
        m_data = ComMem_Alloc(m_fill, 1);
        if (m_data == nullptr)
            ComThrow(kComErrOutOfMemory);
        m_attached = 0;
    }
    m_position = 0;
    m_open = 1;
}

void CMemoryFile::CreateEmpty() {
    DropBlock();
    m_data = ComMem_Alloc(m_fill, 1);
    if (m_data == nullptr)
        ComThrow(kComErrOutOfMemory);
    m_position = 0;
    m_open = 1;
}

void CMemoryFile::Delete() {
    DropBlock();
    m_fill = 0;
    m_position = 0;
}

void CMemoryFile::Close() {
    m_position = 0;
}

int CMemoryFile::Exists() {
    return m_data != nullptr ? 1 : 0;
}

uint32_t CMemoryFile::SizeByName() {
    return m_fill;
}

void CMemoryFile::CopyNameA(char* destination) {
    // The size includes the terminating zero, so the destination needs room for 12 characters.
    std::memcpy(destination, kMemoryFileName, sizeof kMemoryFileName);
}

void CMemoryFile::CopyNameW(WCHAR* destination) {
    std::memcpy(destination, kMemoryFileNameW, sizeof kMemoryFileNameW);
}

const WCHAR* CMemoryFile::NameW() {
    return kMemoryFileNameW;
}

const char* CMemoryFile::NameA() {
    return kMemoryFileName;
}

// Nothing to size or drain here: fill and position carry the length and the cursor, not buffer
// state.
void CMemoryFile::SetBufferSize(int32_t) {}

void CMemoryFile::Flush() {}

void CMemoryFile::SetLength(int32_t length) {
    // Negative lengths count as 0.
    const uint32_t bytes = length > 0 ? static_cast<uint32_t>(length) : 0;
    if (m_data != nullptr) {
        ResizeBlock(bytes);
        if (m_position > bytes)
            m_position = bytes;
        return;
    }
    if (bytes > 0) {
        m_data = ComMem_Alloc(bytes, 1);
        if (m_data == nullptr)
            ComThrow(kComErrOutOfMemory);
        m_attached = 0;
    }
    m_fill = bytes;
    m_position = 0;
}

uint32_t CMemoryFile::Length() {
    if (m_data == nullptr)
        throw kMemoryFileNotOpen;
    return m_fill;
}

void* CMemoryFile::DataPtr() {
    return m_data;
}

// The pointer holds only until the block is next resized or dropped, since a resize may move it.
void* CMemoryFile::PositionPtr() {
    return m_data == nullptr ? nullptr : static_cast<unsigned char*>(m_data) + m_position;
}

void CMemoryFile::Attach(void* block, uint32_t length) {
    // Frees an own block before taking the new one, so the caller must not pass the file's own
    // block. The caller's block has to outlive its use here.
    DropBlock();
    m_data = block;
    m_attached = 1;
    m_fill = length;
    m_position = 0;
}

void CMemoryFile::Reset(uint32_t length) {
    DropBlock();
    m_fill = length;
    m_position = 0;
}
