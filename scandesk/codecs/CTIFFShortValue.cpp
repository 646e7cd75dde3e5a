/*
 * Keeps an entry's elements as 16-bit numbers and writes them in index order; a set stores just
 * the low 16 bits, so 65537 becomes 1.
 */
#include "scandesk/codecs/CTIFFShortValue.h"

#include "scandesk/Common/CComFile.h"

CTIFFShortValue::CTIFFShortValue(int count) : m_values(static_cast<size_t>(count > 0 ? count : 0), 0) {}
int CTIFFShortValue::Count() const {
    return static_cast<int>(m_values.size());
}
void CTIFFShortValue::Set(int index, uint32_t value) {
    CheckIndex(index, Count());
    m_values[static_cast<size_t>(index)] = static_cast<uint16_t>(value);
}
void CTIFFShortValue::Write(CComFile& file) {
    for (uint16_t value : m_values) {
        file.WriteShorts(&value, 1, 1);
    }
}
