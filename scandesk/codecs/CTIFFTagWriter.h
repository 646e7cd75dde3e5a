#pragma once
// One IFD entry of the TIFF file builder: tag, type (3 SHORT, 4 LONG, 5 RATIONAL), its values
// and, once placed, the file position of its value field or out-of-line values.

#include <cstdint>
#include <memory>

#include "scandesk/codecs/CChainObj.h"
#include "scandesk/codecs/CTIFFValue.h"

class CComFile;

class CTIFFTagWriter : public CChainObj {
public:
    static constexpr uint16_t kShort = 3;
    static constexpr uint16_t kLong = 4;
    static constexpr uint16_t kRational = 5;

    /// A tag of another type holds no value and writes nothing.
    CTIFFTagWriter(uint16_t tag, uint16_t type, int count);
    ~CTIFFTagWriter() override;

    void SetValue(int index, uint32_t value);
    /// Makes the values `count` elements of the tag's type, all 0 (the values held go).
    void SetCount(int count);
    int ValueCount() const;
    /// SHORT with at most 2 elements or LONG with 1 fit in the entry's 4-byte field.
    bool FitsInline() const;
    /// Writes the 12-byte entry at the file position: inline values (zero-padded to 4 bytes, the
    /// value field's position becomes the value offset) or the current value offset.
    void WriteEntry(CComFile& file);
    /// Out-of-line values only: value offset := the file position, then the values.
    void WriteValues(CComFile& file);
    /// Links `tag` into the chain behind the last tag whose number is smaller; this tag heads the
    /// chain and must have the smallest number.
    void InsertSorted(CTIFFTagWriter* tag);

    uint16_t Tag() const { return m_tag; }
    uint16_t Type() const { return m_type; }
    int32_t ValueOffset() const { return m_valueOffset; }
    CTIFFValue* Value() const { return m_value.get(); }

private:
    uint16_t m_tag;
    uint16_t m_type;
    std::unique_ptr<CTIFFValue> m_value;
    int32_t m_valueOffset = -1;
};
