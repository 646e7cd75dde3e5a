#pragma once
// Entry of a byte array: ASCII text, or raw bytes for CBinaryValueTIFFTag.

#include <cstdint>
#include <vector>

#include "scandesk/codecs/CTIFFTag.h"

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
    std::vector<uint8_t> m_bytes; // count bytes and a terminating 0
};
