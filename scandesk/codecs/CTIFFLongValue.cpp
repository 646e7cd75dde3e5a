/*
 * Keeps an entry's 32-bit elements in one array and writes them in index order; a zero or negative
 * count gives an empty array, for which nothing is written.
 */
#include "scandesk/codecs/CTIFFLongValue.h"

#include "scandesk/Common/CComFile.h"

CTIFFLongValue::CTIFFLongValue(int count) : m_values(static_cast<size_t>(count > 0 ? count : 0), 0) {}
int CTIFFLongValue::Count() const {
    return static_cast<int>(m_values.size());
}
void CTIFFLongValue::Set(int index, uint32_t value) {
    CheckIndex(index, Count());
    m_values[static_cast<size_t>(index)] = value;
}
void CTIFFLongValue::Write(CComFile& file) {
    for (uint32_t value : m_values) {
        file.WriteLongs(&value, 1, 1);
    }
}
