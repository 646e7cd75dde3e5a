#pragma once
// SHORT values of an IFD entry: 16-bit elements, 0 at first.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "scandesk/codecs/CTIFFValue.h"

class CTIFFShortValue : public CTIFFValue {
public:
    explicit CTIFFShortValue(int count);
    int Count() const override;
    void Set(int index, uint32_t value) override;
    void Write(CComFile& file) override;
    uint16_t At(int index) const { return m_values.at(static_cast<size_t>(index)); }

private:
    std::vector<uint16_t> m_values;
};
