#include "scandesk/codecs/CTIFFValue.h"

#include <stdexcept>

#include "scandesk/Common/CComFile.h"

CTIFFValue::~CTIFFValue() = default;

void CTIFFValue::CheckIndex(int index, int count) {
  if (index < 0 || index >= count) {
    throw std::out_of_range("invalid vector<T> subscript");
  }
}

CTIFFShortValue::CTIFFShortValue(int count) : m_values(static_cast<size_t>(count > 0 ? count : 0), 0) {}
int CTIFFShortValue::Count() const { return static_cast<int>(m_values.size()); }
void CTIFFShortValue::Set(int index, uint32_t value) {
  CheckIndex(index, Count());
  m_values[static_cast<size_t>(index)] = static_cast<uint16_t>(value);
}
void CTIFFShortValue::Write(CComFile& file) {
  for (uint16_t value : m_values) {
    file.WriteShorts(&value, 1, 1);
  }
}

CTIFFLongValue::CTIFFLongValue(int count) : m_values(static_cast<size_t>(count > 0 ? count : 0), 0) {}
int CTIFFLongValue::Count() const { return static_cast<int>(m_values.size()); }
void CTIFFLongValue::Set(int index, uint32_t value) {
  CheckIndex(index, Count());
  m_values[static_cast<size_t>(index)] = value;
}
void CTIFFLongValue::Write(CComFile& file) {
  for (uint32_t value : m_values) {
    file.WriteLongs(&value, 1, 1);
  }
}

CTIFFRationalValue::CTIFFRationalValue(int count) {
  for (int i = 0; i < count; ++i) {
    m_values.push_back(0);
    m_values.push_back(1);
  }
}
int CTIFFRationalValue::Count() const { return static_cast<int>(m_values.size() / 2); }
void CTIFFRationalValue::Set(int index, uint32_t value) {
  CheckIndex(index, Count());
  m_values[2 * static_cast<size_t>(index)] = value;
  m_values[2 * static_cast<size_t>(index) + 1] = 1;
}
void CTIFFRationalValue::Write(CComFile& file) {
  for (uint32_t value : m_values) {
    file.WriteLongs(&value, 1, 1);
  }
}
