#pragma once
// RATIONAL values of an IFD entry: numerator and denominator pairs, 0/1 at first.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "scandesk/codecs/CTIFFValue.h"

class CTIFFRationalValue : public CTIFFValue {
public:
    explicit CTIFFRationalValue(int count);
    int Count() const override;
    /// Stores value / 1.
    void Set(int index, uint32_t value) override;
    void Write(CComFile& file) override;

private:
    std::vector<uint32_t> m_values; // numerator, denominator pairs
};
