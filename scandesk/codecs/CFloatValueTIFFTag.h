#pragma once
// Entry of floats, read from RATIONAL values and written as (x x 1000) / 1000.

#include <cstdint>
#include <vector>

#include "scandesk/codecs/CTIFFTag.h"

class CFloatValueTIFFTag : public CTIFFTag {
public:
    explicit CFloatValueTIFFTag(uint16_t tag);
    /// RATIONAL elements as numerator / denominator (0 when the denominator is 0); -3508 otherwise.
    void ReadValues(const TiffEntryValues& entry) override;
    /// Each value x as the RATIONAL (x x 1000, truncated) / 1000; -3508 for another type.
    void WriteValues(CComFile& file, int byteOrder, uint32_t& nextFree) override;
    void SetCount(uint32_t count) override;
    int32_t GetLong(uint32_t index) const override;
    double GetFloat(uint32_t index) const override;
    void SetLong(uint32_t index, int32_t value) override;
    void SetFloat(uint32_t index, double value) override;
    void Dump() const override;

private:
    std::vector<double> m_values;
};
