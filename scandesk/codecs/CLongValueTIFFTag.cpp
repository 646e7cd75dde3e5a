#include "scandesk/codecs/CLongValueTIFFTag.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "scandesk/codecs/TiffTagWrite_internal.h"

using namespace tiff_tag_internal;

CLongValueTIFFTag::CLongValueTIFFTag(uint16_t tag) : CTIFFTag(tag), m_values(1, 0) {}

void CLongValueTIFFTag::ReadValues(const TiffEntryValues& entry) {
    if (entry.type == kTiffRational || TiffElementSize(entry.type) == 0) {
        throw kErrFieldType;
    }
    SetCount(entry.count);
    for (uint32_t i = 0; i < entry.count && i < entry.elements.size(); ++i) {
        m_values[i] = entry.elements[i];
    }
}

void CLongValueTIFFTag::WriteValues(CComFile& file, int, uint32_t& nextFree) {
    if (m_type != kTiffLong && m_type != kTiffShort) {
        throw kErrFieldType;
    }
    const uint32_t size = static_cast<uint32_t>(TiffElementSize(m_type)) * m_count;
    std::vector<uint32_t> values(m_values.begin(),
                                 m_values.begin() + (m_count < m_values.size() ? m_count : m_values.size()));
    WriteField(file, m_baseOffset, size, nextFree, [&] { WriteLongsOrShorts(file, values, m_type); });
}

void CLongValueTIFFTag::SetCount(uint32_t count) {
    m_count = count;
    try {
        m_values.assign(count > 1 ? count : 1, 0);
    } catch (const std::bad_alloc&) {
        throw kComErrOutOfMemory;
    }
}

int32_t CLongValueTIFFTag::GetLong(uint32_t index) const {
    if (m_count <= 1) {
        return static_cast<int32_t>(m_values[0]);
    }
    return index >= 1 && index <= m_count ? static_cast<int32_t>(m_values[index - 1]) : 0;
}

double CLongValueTIFFTag::GetFloat(uint32_t index) const {
    return static_cast<double>(static_cast<uint32_t>(GetLong(index)));
}

void CLongValueTIFFTag::SetLong(uint32_t index, int32_t value) {
    if (m_count <= 1) {
        m_values[0] = static_cast<uint32_t>(value);
    } else if (index >= 1 && index <= m_count) {
        m_values[index - 1] = static_cast<uint32_t>(value);
    }
}

void CLongValueTIFFTag::SetFloat(uint32_t index, double value) {
    SetLong(index, static_cast<int32_t>(value));
}

void CLongValueTIFFTag::Dump() const {
    std::printf("Tag=%d(count=%d) value=%d", m_tag, static_cast<int>(m_count), static_cast<int>(m_values[0]));
    for (uint32_t i = 1; i < m_count; ++i) {
        std::printf(" %d ", static_cast<int>(m_values[i]));
        DumpBreak(i);
    }
    std::printf("\n");
}
