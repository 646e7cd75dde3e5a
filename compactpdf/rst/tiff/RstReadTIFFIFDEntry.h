#pragma once

#include "compactpdf/rst/framework/DataInput.h"
#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/tiff/RstRational.h"

#include <cstdint>
#include <string>
#include <vector>

/// The typed reader of the TIFF readers: values in the file's byte order over the file's storage.
using RstTIFFDataInput = DataInput<InputStorage, StreamDecorator<InputStorage>>;

/// The byte-order code of a typed reader for a byte-order mark: 0 (big-endian) for "MM", else 1.
inline int rst_tiff_byte_order_code(uint32_t mark) {
    return mark == 0x4D4D ? 0 : 1;
}

/// Size in bytes of one value of a TIFF field type; 0 for an unknown type.
uint32_t rst_tiff_type_size(uint32_t type);

/// One entry of an image file directory as read.
class RstReadTIFFIFDEntry {
public:
    /// Reads tag, type, count and the value field. An out-of-line entry whose values pass the end of the
    /// storage fails without report; a short read fails, reported as -11 under
    /// "RstReadTIFFIFDEntry::read()" when report is set.
    bool read(RstTIFFDataInput& in, bool report);

    /// Bytes of all values (size of one value x count, 32-bit arithmetic).
    uint32_t byte_size() const { return rst_tiff_type_size(type) * count; }
    /// True when the values lie elsewhere in the file and the value field is their offset. Worked out in
    /// 64 bits, so that a count whose byte size wraps 32 bits is not taken for a small inline entry.
    bool is_offset() const { return uint64_t(rst_tiff_type_size(type)) * count > 4; }
    /// The value field as an unsigned 32-bit number (the offset of an out-of-line entry).
    uint32_t field() const;
    /// The scalar of a one-value inline entry, zero- or sign-extended by type; the raw field otherwise.
    uint32_t value() const;

    /// Reads count rationals (numerator, denominator pairs) from the entry's offset; false when a pair
    /// cannot be read.
    bool read_values(RstTIFFDataInput& in, std::vector<RstRational>& out) const;

    uint32_t tag = 0;
    uint32_t type = 0;
    uint32_t count = 0;
    /// Inline values as described for value(); for an out-of-line entry the converted offset.
    uint8_t value_field[4] = {0, 0, 0, 0};
};

/// Value readers of every integer field type into a list; RATIONAL, FLOAT, DOUBLE and unknown types report
/// 14 and leave the destination untouched. A wider destination zero-extends unsigned and sign-extends
/// signed sources, a narrower keeps the low bits.
bool read_bytes(const RstReadTIFFIFDEntry& e, RstTIFFDataInput& in, std::vector<uint8_t>& out);
bool read_shorts(const RstReadTIFFIFDEntry& e, RstTIFFDataInput& in, std::vector<uint16_t>& out);
bool read_longs(const RstReadTIFFIFDEntry& e, RstTIFFDataInput& in, std::vector<uint32_t>& out);
/// As the list readers, into a string of the low bytes; one trailing NUL is dropped.
bool read_string(const RstReadTIFFIFDEntry& e, RstTIFFDataInput& in, std::string& out);
/// Reads one rational from the entry's offset.
bool read_rational(const RstReadTIFFIFDEntry& e, RstTIFFDataInput& in, RstRational& out);
