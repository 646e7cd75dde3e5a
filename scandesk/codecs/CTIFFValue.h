#pragma once
// Values of one IFD entry written by the TIFF file builder: an array of SHORT, LONG or RATIONAL
// elements whose count is fixed at construction. A set beyond the count throws
// std::out_of_range ("invalid vector<T> subscript").

#include <cstdint>
#include <cstddef>
#include <vector>

class CComFile;

class CTIFFValue {
 public:
  CTIFFValue() = default;
  CTIFFValue(const CTIFFValue&) = delete;
  CTIFFValue& operator=(const CTIFFValue&) = delete;
  virtual ~CTIFFValue();

  virtual int Count() const = 0;
  virtual void Set(int index, uint32_t value) = 0;
  /// Writes every element in the file's byte order.
  virtual void Write(CComFile& file) = 0;

 protected:
  static void CheckIndex(int index, int count);
};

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

class CTIFFRationalValue : public CTIFFValue {
 public:
  explicit CTIFFRationalValue(int count);
  int Count() const override;
  /// Stores value / 1.
  void Set(int index, uint32_t value) override;
  void Write(CComFile& file) override;

 private:
  std::vector<uint32_t> m_values;  // numerator, denominator pairs
};
