/*
 * Implements the entry classes of the tag model: integers, rationals held as doubles, and byte
 * strings. Reading converts the widened file elements into the class's own storage, and writing
 * converts them back according to the entry's current type, which may differ from the type they
 * were read with. The classes share one helper that decides between the 4-byte field and the data
 * area, and the caller passes the same free offset from entry to entry so that their data do not
 * overlap. Storage keeps at least one element, even when the count is 0.
 */
#include "scandesk/codecs/CTIFFValueTags.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "scandesk/Common/CComFile.h"
#include "scandesk/Common/ComErrors.h"

namespace {

constexpr unsigned long kErrFieldType = ComError_Code(-3508);

// Writes an entry's value field: inline values padded to 4 bytes, or the data-area offset with
// the values placed there (relative to `base`). `write` puts the values at the file position.
template <typename WriteFn>
void WriteField(CComFile& file, uint32_t base, uint32_t size, uint32_t& nextFree, WriteFn write) {
  // With size 8 and nextFree 134, the field receives 134, the values go to base + 134 and nextFree
  // becomes 142.
  if (size > 4) {
    uint32_t offset = nextFree;
    file.WriteLongs(&offset, 1, 1);
    // The position just behind the field is kept, because placing the values moves the file
    // elsewhere.
    const int32_t after = file.GetPosition();
    file.SetPosition(static_cast<int32_t>(base + nextFree), 1);
    write();
    nextFree += size;
    file.SetPosition(after, 1);
  } else {
    // A size of 0 writes no value and four zero bytes, so the field keeps its width.
    write();
    static const uint8_t zeros[4] = {0, 0, 0, 0};
    if (size < 4) {
      file.Write(zeros, 4 - size);
    }
  }
}

void WriteLongsOrShorts(CComFile& file, const std::vector<uint32_t>& values, uint16_t type) {
  for (uint32_t value : values) {
    if (type == kTiffShort) {
      // A SHORT takes the low 16 bits of the stored 32.
      uint16_t low = static_cast<uint16_t>(value);
      file.WriteShorts(&low, 1, 1);
    } else {
      file.WriteLongs(&value, 1, 1);
    }
  }
}

void DumpBreak(uint32_t i) {
  // Callers print element 0 themselves and start at 1, so a line ends after elements 5, 10 and so
  // on.
  if (i % 5 == 0) {
    std::printf("\n");
  }
}

}  // namespace

// ---- CLongValueTIFFTag

CLongValueTIFFTag::CLongValueTIFFTag(uint16_t tag) : CTIFFTag(tag), m_values(1, 0) {}

void CLongValueTIFFTag::ReadValues(const TiffEntryValues& entry) {
  // Integer types of 1, 2 and 4 bytes are taken alike, since the reader has already widened them;
  // a RATIONAL has two elements per value and would not match the count.
  if (entry.type == kTiffRational || TiffElementSize(entry.type) == 0) {
    throw kErrFieldType;
  }
  SetCount(entry.count);
  // SetCount has zeroed the storage, so values for which no element was supplied stay 0.
  for (uint32_t i = 0; i < entry.count && i < entry.elements.size(); ++i) {
    m_values[i] = entry.elements[i];
  }
}

void CLongValueTIFFTag::WriteValues(CComFile& file, int, uint32_t& nextFree) {
  // The type checked is the one to write, not the one read: tag 256 stored as SHORT in a file is
  // written as LONG.
  if (m_type != kTiffLong && m_type != kTiffShort) {
    throw kErrFieldType;
  }
  const uint32_t size = static_cast<uint32_t>(TiffElementSize(m_type)) * m_count;
  // With a count of 0 the spare element is held but must not be written, hence the cut to the
  // count.
  std::vector<uint32_t> values(m_values.begin(), m_values.begin() + (m_count < m_values.size() ? m_count : m_values.size()));
  WriteField(file, m_baseOffset, size, nextFree, [&] { WriteLongsOrShorts(file, values, m_type); });
}

void CLongValueTIFFTag::SetCount(uint32_t count) {
  m_count = count;
  try {
    // One element is kept even for count 0, because the accessors and Dump use element 0 without a
    // test. Existing values are lost.
    m_values.assign(count > 1 ? count : 1, 0);
  } catch (const std::bad_alloc&) {
    throw kComErrOutOfMemory;
  }
}

int32_t CLongValueTIFFTag::GetLong(uint32_t index) const {
  // With a count of 0 or 1 the index is ignored and the single element is used; from 2 on, indexes
  // are 1-based and others give 0.
  if (m_count <= 1) {
    return static_cast<int32_t>(m_values[0]);
  }
  return index >= 1 && index <= m_count ? static_cast<int32_t>(m_values[index - 1]) : 0;
}

// The step through uint32_t keeps large values positive: 0xFFFFFFFF gives 4294967295.0 and not
// -1.0.
double CLongValueTIFFTag::GetFloat(uint32_t index) const { return static_cast<double>(static_cast<uint32_t>(GetLong(index))); }

void CLongValueTIFFTag::SetLong(uint32_t index, int32_t value) {
  if (m_count <= 1) {
    m_values[0] = static_cast<uint32_t>(value);
  } else if (index >= 1 && index <= m_count) {
    m_values[index - 1] = static_cast<uint32_t>(value);
  }
}

void CLongValueTIFFTag::SetFloat(uint32_t index, double value) { SetLong(index, static_cast<int32_t>(value)); }

void CLongValueTIFFTag::Dump() const {
  std::printf("Tag=%d(count=%d) value=%d", m_tag, static_cast<int>(m_count), static_cast<int>(m_values[0]));
  for (uint32_t i = 1; i < m_count; ++i) {
    std::printf(" %d ", static_cast<int>(m_values[i]));
    DumpBreak(i);
  }
  std::printf("\n");
}

// ---- CFloatValueTIFFTag

CFloatValueTIFFTag::CFloatValueTIFFTag(uint16_t tag) : CTIFFTag(tag), m_values(1, 0.0) {}

void CFloatValueTIFFTag::ReadValues(const TiffEntryValues& entry) {
  if (entry.type != kTiffRational) {
    throw kErrFieldType;
  }
  SetCount(entry.count);
  // Both halves of a pair must be present before it is used; values without a full pair stay 0.0.
  for (uint32_t i = 0; i < entry.count && 2 * i + 1 < entry.elements.size(); ++i) {
    const uint32_t denominator = entry.elements[2 * i + 1];
    // A zero denominator is read as 0.0 instead of dividing by it. The pair 145/2 gives 72.5.
    m_values[i] = denominator == 0 ? 0.0 : static_cast<double>(entry.elements[2 * i]) / denominator;
  }
}

void CFloatValueTIFFTag::WriteValues(CComFile& file, int, uint32_t& nextFree) {
  if (m_type != kTiffRational) {
    throw kErrFieldType;
  }
  WriteField(file, m_baseOffset, 8 * m_count, nextFree, [&] {
    for (uint32_t i = 0; i < m_count && i < m_values.size(); ++i) {
      // The denominator is fixed at 1000, so 72.5 becomes 72500/1000 and decimals beyond the third
      // are cut off.
      uint32_t pair[2] = {static_cast<uint32_t>(static_cast<int64_t>(m_values[i] * 1000)), 1000};
      file.WriteLongs(pair, 2, 1);
    }
  });
}

void CFloatValueTIFFTag::SetCount(uint32_t count) {
  m_count = count;
  try {
    // As with the integer entries, one element always exists so that element 0 can be used with a
    // count of 0.
    m_values.assign(count >= 2 ? count : 1, 0.0);
  } catch (const std::bad_alloc&) {
    throw kComErrOutOfMemory;
  }
}

double CFloatValueTIFFTag::GetFloat(uint32_t index) const {
  if (m_count <= 1) {
    return m_values[0];
  }
  return index >= 1 && index <= m_count ? m_values[index - 1] : 0.0;
}

// The fraction is dropped: 72.9 gives 72.
int32_t CFloatValueTIFFTag::GetLong(uint32_t index) const { return static_cast<int32_t>(GetFloat(index)); }

void CFloatValueTIFFTag::SetFloat(uint32_t index, double value) {
  if (m_count <= 1) {
    m_values[0] = value;
  } else if (index >= 1 && index <= m_count) {
    m_values[index - 1] = value;
  }
}

void CFloatValueTIFFTag::SetLong(uint32_t index, int32_t value) { SetFloat(index, static_cast<double>(value)); }

void CFloatValueTIFFTag::Dump() const {
  std::printf("Tag=%d(count=%d) value=%f", m_tag, static_cast<int>(m_count), m_values[0]);
  for (uint32_t i = 1; i < m_count; ++i) {
    std::printf(" %f ", m_values[i]);
    DumpBreak(i);
  }
  std::printf("\n");
}

// ---- CASCIIValueTIFFTag

CASCIIValueTIFFTag::CASCIIValueTIFFTag(uint16_t tag) : CTIFFTag(tag), m_bytes(1, 0) { ApplyDefaultType(); }

uint16_t CASCIIValueTIFFTag::DefaultType() const { return kTiffAscii; }

void CASCIIValueTIFFTag::ApplyDefaultType() {
  const uint16_t type = TiffDefaultType(m_tag);
  // The table wins over the class's own default, so tag 33723 stays BYTE even in an ASCII entry
  // object.
  m_type = type != 0 ? type : DefaultType();
}

void CASCIIValueTIFFTag::ReadValues(const TiffEntryValues& entry) {
  if (entry.type != kTiffByte && entry.type != kTiffAscii) {
    throw kErrFieldType;
  }
  try {
    // The extra zero byte is not part of the count; it ends the text and keeps byte 0 valid for an
    // empty entry. The count is set after this, so a failed allocation leaves it as it was.
    m_bytes.assign(static_cast<size_t>(entry.count) + 1, 0);
  } catch (const std::bad_alloc&) {
    throw kComErrOutOfMemory;
  }
  m_count = entry.count;
  for (uint32_t i = 0; i < entry.count && i < entry.elements.size(); ++i) {
    m_bytes[i] = static_cast<uint8_t>(entry.elements[i]);
  }
}

void CASCIIValueTIFFTag::WriteValues(CComFile& file, int, uint32_t& nextFree) {
  if (m_type != kTiffByte && m_type != kTiffAscii) {
    throw kErrFieldType;
  }
  WriteField(file, m_baseOffset, m_count, nextFree, [&] { file.Write(m_bytes.data(), m_count); });
}

// The caller's buffer must hold the full count of bytes; the extra zero is not copied.
void CASCIIValueTIFFTag::GetBytes(void* buffer) const { std::memcpy(buffer, m_bytes.data(), m_count); }

void CASCIIValueTIFFTag::SetBytes(const void* text, uint32_t length) {
  // Length 0 means zero-terminated text, counted with its terminator: "AB" gives 3.
  const uint32_t count = length != 0 ? length : static_cast<uint32_t>(std::strlen(static_cast<const char*>(text))) + 1;
  try {
    // The new bytes are complete before the swap, so the old value survives a failed allocation
    // and the text may even point into the current storage.
    std::vector<uint8_t> bytes(static_cast<size_t>(count) + 1, 0);
    std::memcpy(bytes.data(), text, count);
    m_bytes.swap(bytes);
  } catch (const std::bad_alloc&) {
    throw kComErrOutOfMemory;
  }
  m_count = count;
}

void CASCIIValueTIFFTag::Dump() const {
  if (m_type == kTiffAscii) {
    // For text, just the first character is printed.
    std::printf("Tag=%d(count=%d) ASCII=%c\n", m_tag, static_cast<int>(m_count), m_bytes[0]);
    return;
  }
  // Bytes are sign-extended before printing, so 0x80 appears as ffffff80.
  std::printf("Tag=%d(count=%d) value=%x", m_tag, static_cast<int>(m_count),
              static_cast<int>(static_cast<signed char>(m_bytes[0])));
  for (uint32_t i = 1; i < m_count; ++i) {
    std::printf(" %x ", static_cast<int>(static_cast<signed char>(m_bytes[i])));
    DumpBreak(i);
  }
  std::printf("\n");
}

// The default type is applied again here because a virtual call inside the base constructor still
// reaches the base's DefaultType, which would leave ASCII on a tag outside the table.
CBinaryValueTIFFTag::CBinaryValueTIFFTag(uint16_t tag) : CASCIIValueTIFFTag(tag) { ApplyDefaultType(); }

uint16_t CBinaryValueTIFFTag::DefaultType() const { return kTiffByte; }
