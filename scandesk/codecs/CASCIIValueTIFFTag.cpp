/*
 * Holds a TIFF entry's bytes in a buffer one longer than its count, the spare byte being 0.
 * ReadValues and SetBytes replace buffer and count together, and WriteValues, GetBytes and Dump
 * work from that count. Failures are thrown as error codes.
 */
#include "scandesk/codecs/CASCIIValueTIFFTag.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "scandesk/codecs/TiffTagWrite_internal.h"

using namespace tiff_tag_internal;

CASCIIValueTIFFTag::CASCIIValueTIFFTag(uint16_t tag) : CTIFFTag(tag), m_bytes(1, 0) {
    // While this constructor runs, the virtual DefaultType resolves to this class's ASCII, even
    // for a derived object.
    ApplyDefaultType();
}

uint16_t CASCIIValueTIFFTag::DefaultType() const {
    return kTiffAscii;
}

void CASCIIValueTIFFTag::ApplyDefaultType() {
    const uint16_t type = TiffDefaultType(m_tag);
    m_type = type != 0 ? type : DefaultType();
}

void CASCIIValueTIFFTag::ReadValues(const TiffEntryValues& entry) {
    if (entry.type != kTiffByte && entry.type != kTiffAscii) {
        throw kErrFieldType;
    }
    try {
        m_bytes.assign(static_cast<size_t>(entry.count) + 1, 0);
    } catch (const std::bad_alloc&) {
        throw kComErrOutOfMemory;
    }
    m_count = entry.count;
    // An entry with fewer elements than its count keeps zeros in the remaining bytes.
    for (uint32_t i = 0; i < entry.count && i < entry.elements.size(); ++i) {
        m_bytes[i] = static_cast<uint8_t>(entry.elements[i]);
    }
}

void CASCIIValueTIFFTag::WriteValues(CComFile& file, int, uint32_t& nextFree) {
    if (m_type != kTiffByte && m_type != kTiffAscii) {
        throw kErrFieldType;
    }
    WriteField(file, m_baseOffset, m_count, nextFree, [&] { file.Write(m_bytes.data(), m_count); });
}

// The caller's buffer must hold m_count bytes; the spare 0 is not copied.
void CASCIIValueTIFFTag::GetBytes(void* buffer) const {
    std::memcpy(buffer, m_bytes.data(), m_count);
}

void CASCIIValueTIFFTag::SetBytes(const void* text, uint32_t length) {
    // With length 0, "abc" gives count 4, its own terminator included, and a buffer of 5.
    const uint32_t count =
        length != 0 ? length : static_cast<uint32_t>(std::strlen(static_cast<const char*>(text))) + 1;
    try {
        // Filled aside and then swapped in, so a failed allocation leaves the old bytes and count
        // in place.
        std::vector<uint8_t> bytes(static_cast<size_t>(count) + 1, 0);
        std::memcpy(bytes.data(), text, count);
        m_bytes.swap(bytes);
    } catch (const std::bad_alloc&) {
        throw kComErrOutOfMemory;
    }
    m_count = count;
}

void CASCIIValueTIFFTag::Dump() const {
    if (m_type == kTiffAscii) {
        std::printf("Tag=%d(count=%d) ASCII=%c\n", m_tag, static_cast<int>(m_count), m_bytes[0]);
        return;
    }
    std::printf("Tag=%d(count=%d) value=%x", m_tag, static_cast<int>(m_count),
                static_cast<int>(static_cast<signed char>(m_bytes[0])));
    for (uint32_t i = 1; i < m_count; ++i) {
        std::printf(" %x ", static_cast<int>(static_cast<signed char>(m_bytes[i])));
        DumpBreak(i);
    }
    std::printf("\n");
}
