#pragma once
// The entry classes of the TIFF tag model: 32-bit integers, floats (written as RATIONAL x/1000),
// and byte arrays (ASCII text, or raw bytes for CBinaryValueTIFFTag).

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
  std::vector<uint32_t> m_values;  // one element while the count is at most 1
};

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

class CASCIIValueTIFFTag : public CTIFFTag {
 public:
  explicit CASCIIValueTIFFTag(uint16_t tag);
  /// BYTE and ASCII only (-3508 otherwise): the bytes plus a terminating 0.
  void ReadValues(const TiffEntryValues& entry) override;
  /// The count bytes as BYTE or ASCII; -3508 for another type.
  void WriteValues(CComFile& file, int byteOrder, uint32_t& nextFree) override;
  /// Copies the count bytes.
  void GetBytes(void* buffer) const override;
  /// length > 0: count := length and length bytes; 0: the text with its terminating 0.
  void SetBytes(const void* text, uint32_t length) override;
  void Dump() const override;
  /// The type taken by entries of tags without a default type: 2 ASCII here.
  virtual uint16_t DefaultType() const;

  const std::vector<uint8_t>& Bytes() const { return m_bytes; }

 protected:
  /// Sets the type from the tag, or from the class default when the tag has none.
  void ApplyDefaultType();

 private:
  std::vector<uint8_t> m_bytes;  // count bytes and a terminating 0
};

class CBinaryValueTIFFTag : public CASCIIValueTIFFTag {
 public:
  explicit CBinaryValueTIFFTag(uint16_t tag);
  /// 1 BYTE.
  uint16_t DefaultType() const override;
};
