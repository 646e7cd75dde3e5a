#pragma once
// Directory entries of the TIFF image class: one object per IFD entry, chained behind the IFD
// root (CTopTIFFTag). Values read from a file are converted into the class's representation;
// when written again, their element size and form come from the tag's default type (TIFF 6.0,
// section 2 field types).
//
// Failures are thrown as unsigned long: -3508 for a field type this model does not handle
// (or an entry that cannot be written in its type), 8 when memory runs out.

#include <cstdint>
#include <vector>

class CComFile;

/// Field types of TIFF 6.0 and the model's private 4-byte type.
enum : uint16_t {
    kTiffByte = 1,
    kTiffAscii = 2,
    kTiffShort = 3,
    kTiffLong = 4,
    kTiffRational = 5,
    kTiffSByte = 6,
    kTiffPrivateLong = 32767,
};

/// Bytes of one element of the type, 0 for a type outside the model.
int TiffElementSize(uint16_t type);
/// The default type of a known tag, 0 for others.
uint16_t TiffDefaultType(uint16_t tag);

/// An entry as read from a file: its type, count and elements widened to 32 bits (RATIONAL:
/// numerator and denominator, two elements per value).
struct TiffEntryValues {
    uint16_t type = 0;
    uint32_t count = 0;
    std::vector<uint32_t> elements;
};

class CTIFFTag {
public:
    explicit CTIFFTag(uint16_t tag);
    CTIFFTag(const CTIFFTag&) = delete;
    CTIFFTag& operator=(const CTIFFTag&) = delete;

    /// Takes the values of an entry read from a file.
    virtual void ReadValues(const TiffEntryValues& entry);
    /// Writes the 4-byte value field at the file's position and, for values that do not fit,
    /// their data at base + `nextFree`, which advances by their size.
    virtual void WriteValues(CComFile& file, int byteOrder, uint32_t& nextFree);
    virtual ~CTIFFTag();
    virtual void SetCount(uint32_t count);
    virtual uint16_t Tag() const;
    /// The value at a 1-based index; 0 in the base.
    virtual int32_t GetLong(uint32_t index) const;
    virtual double GetFloat(uint32_t index) const;
    virtual void SetLong(uint32_t index, int32_t value);
    virtual void SetFloat(uint32_t index, double value);
    virtual void GetBytes(void* buffer) const;
    virtual void SetBytes(const void* text, uint32_t length);
    /// Writes the entry to standard output.
    virtual void Dump() const;

    uint16_t m_tag;
    uint16_t m_type;
    uint32_t m_count = 0;
    CTIFFTag* m_next = nullptr;
    uint32_t m_baseOffset = 0;
};
