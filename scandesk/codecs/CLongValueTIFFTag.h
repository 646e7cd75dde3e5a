#pragma once
// Entry of 32-bit integers (a single value, or an array when the count is above 1).

#include <cstdint>
#include <vector>

#include "scandesk/codecs/CTIFFTag.h"

class CLongValueTIFFTag : public CTIFFTag {
public:
    explicit CLongValueTIFFTag(uint16_t tag);
    /// BYTE, SHORT and LONG elements (and the other integer types) widened to 32 bits; -3508 for
    /// RATIONAL or a type outside the model.
    void ReadValues(const TiffEntryValues& entry) override;
    /// LONG values as 32 bits, SHORT values as their low 16 bits; -3508 for any other type.
    void WriteValues(CComFile& file, int byteOrder, uint32_t& nextFree) override;
    void SetCount(uint32_t count) override;
    /// The value at the 1-based index (the single value when the count is 1); 0 outside.
    int32_t GetLong(uint32_t index) const override;
    double GetFloat(uint32_t index) const override;
    void SetLong(uint32_t index, int32_t value) override;
    void SetFloat(uint32_t index, double value) override;
    void Dump() const override;

private:
    std::vector<uint32_t> m_values; // one element while the count is at most 1
};
