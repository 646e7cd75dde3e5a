#pragma once
// LONG values of an IFD entry: 32-bit elements, 0 at first.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "scandesk/codecs/CTIFFValue.h"

class CTIFFLongValue : public CTIFFValue {
public:
    explicit CTIFFLongValue(int count);
    int Count() const override;
    void Set(int index, uint32_t value) override;
    void Write(CComFile& file) override;
    uint32_t At(int index) const { return m_values.at(static_cast<size_t>(index)); }

private:
    std::vector<uint32_t> m_values;
};
