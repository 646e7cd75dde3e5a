/*
 * Stores rationals as a flat run of numerator and denominator, so value i sits in slots 2i and
 * 2i+1 and writing the run in order gives the file layout.
 */
#include "scandesk/codecs/CTIFFRationalValue.h"

#include "scandesk/Common/CComFile.h"

CTIFFRationalValue::CTIFFRationalValue(int count) {
    for (int i = 0; i < count; ++i) {
        m_values.push_back(0);
        m_values.push_back(1);
    }
}
int CTIFFRationalValue::Count() const {
    return static_cast<int>(m_values.size() / 2);
}
void CTIFFRationalValue::Set(int index, uint32_t value) {
    CheckIndex(index, Count());
    m_values[2 * static_cast<size_t>(index)] = value;
    // Setting index 1 to 300 puts 300 in slot 2 and 1 in slot 3.
    m_values[2 * static_cast<size_t>(index) + 1] = 1;
}
void CTIFFRationalValue::Write(CComFile& file) {
    for (uint32_t value : m_values) {
        file.WriteLongs(&value, 1, 1);
    }
}
