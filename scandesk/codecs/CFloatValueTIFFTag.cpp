/*
 * Keeps an entry's values as doubles, turning RATIONAL pairs into quotients on reading and back
 * into thousandths on writing. SetCount sizes the storage and clears it, so it comes before the
 * values are set. The long accessors go through the float ones and share their index rules.
 */
#include "scandesk/codecs/CFloatValueTIFFTag.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "scandesk/codecs/TiffTagWrite_internal.h"

using namespace tiff_tag_internal;

CFloatValueTIFFTag::CFloatValueTIFFTag(uint16_t tag) : CTIFFTag(tag), m_values(1, 0.0) {}

void CFloatValueTIFFTag::ReadValues(const TiffEntryValues& entry) {
    if (entry.type != kTiffRational) {
        throw kErrFieldType;
    }
    SetCount(entry.count);
    // Each value takes two elements, numerator first: 600 and 2 give 300.0. Values without a
    // complete pair stay 0.0.
    for (uint32_t i = 0; i < entry.count && 2 * i + 1 < entry.elements.size(); ++i) {
        const uint32_t denominator = entry.elements[2 * i + 1];
        m_values[i] = denominator == 0 ? 0.0 : static_cast<double>(entry.elements[2 * i]) / denominator;
    }
}

void CFloatValueTIFFTag::WriteValues(CComFile& file, int, uint32_t& nextFree) {
    if (m_type != kTiffRational) {
        throw kErrFieldType;
    }
    WriteField(file, m_baseOffset, 8 * m_count, nextFree, [&] {
        for (uint32_t i = 0; i < m_count && i < m_values.size(); ++i) {
            // The fraction beyond thousandths is cut, not rounded: 1.2345 goes out as 1234 / 1000.
            uint32_t pair[2] = {static_cast<uint32_t>(static_cast<int64_t>(m_values[i] * 1000)), 1000};
            file.WriteLongs(pair, 2, 1);
        }
    });
}

void CFloatValueTIFFTag::SetCount(uint32_t count) {
    m_count = count;
    try {
        // One slot exists even for count 0, as the accessors and Dump use m_values[0] unchecked.
        m_values.assign(count >= 2 ? count : 1, 0.0);
    } catch (const std::bad_alloc&) {
        throw kComErrOutOfMemory;
    }
}

double CFloatValueTIFFTag::GetFloat(uint32_t index) const {
    // With at most one value the index is ignored; otherwise it counts from 1, so index 2 reads
    // m_values[1].
    if (m_count <= 1) {
        return m_values[0];
    }
    return index >= 1 && index <= m_count ? m_values[index - 1] : 0.0;
}

int32_t CFloatValueTIFFTag::GetLong(uint32_t index) const {
    // The cast drops the fraction: 2.9 gives 2.
    return static_cast<int32_t>(GetFloat(index));
}

void CFloatValueTIFFTag::SetFloat(uint32_t index, double value) {
    if (m_count <= 1) {
        // An index outside 1 to m_count changes nothing once there are several values.
        m_values[0] = value;
    } else if (index >= 1 && index <= m_count) {
        m_values[index - 1] = value;
    }
}

void CFloatValueTIFFTag::SetLong(uint32_t index, int32_t value) {
    SetFloat(index, static_cast<double>(value));
}

void CFloatValueTIFFTag::Dump() const {
    std::printf("Tag=%d(count=%d) value=%f", m_tag, static_cast<int>(m_count), m_values[0]);
    for (uint32_t i = 1; i < m_count; ++i) {
        std::printf(" %f ", m_values[i]);
        DumpBreak(i);
    }
    std::printf("\n");
}
