#pragma once

#include "compactpdf/rst/framework/DataOutput.h"
#include "compactpdf/rst/framework/OutputStorage.h"

#include <cstdint>

/// The typed writer of the TIFF writers: values in the file's byte order over the output storage.
using RstTIFFDataOutput = DataOutput<OutputStorage, StreamDecorator<OutputStorage>>;

/// One image file directory entry as kept for writing: tag, field type, count and the 4-byte value field
/// (the value itself for a single scalar; the offset of the values once an outside entry is placed).
struct RstTIFFIFDEntry {
    static constexpr uint32_t kRecordBytes = 12;

    uint32_t tag = 0;
    uint32_t type = 4; // LONG
    uint32_t count = 0;
    uint32_t value = 0;

    /// Bytes of one value of a field type (TIFF 6.0, section 2); 0 for a type outside 1-13.
    static uint32_t type_size(uint32_t type);
    /// Bytes of all values, in 64 bits so that a huge count cannot wrap into a small inline entry.
    uint64_t data_size() const { return uint64_t(type_size(type)) * count; }
    /// True when the values take more than the 4-byte value field and lie elsewhere.
    bool is_outside() const { return data_size() > 4; }
    /// The value field as an integer: the raw field (an offset) for several or outside values, else the
    /// scalar, zero-extended for BYTE, ASCII, UNDEFINED and SHORT, sign-extended for SBYTE and SSHORT.
    uint32_t value_as_int() const;
};

/// An entry of a directory being written: data points at the values (in host order, the element size of
/// the field type; a RATIONAL is two u32, an SRATIONAL two i32) or is null when `value` holds the scalar.
/// The pointed-to storage belongs to the header that built the entry and must outlive the write.
struct RstWriteTIFFIFDEntry : RstTIFFIFDEntry {
    const void* data = nullptr;

    /// Writes the 12 bytes of the entry; an outside entry takes the offset `valuePosition` rounded up to
    /// even, which then moves past its values. False (after -11 under
    /// "RstWriteTIFFImageFileDirectory::write()
    /// - can't write IFD Entry") on a short write or a type that cannot lie inline.
    bool write_entry(RstTIFFDataOutput& out, uint32_t& valuePosition);
    /// Writes the values of an outside entry at its offset, padding a storage that ends before it. False on
    /// a failed move (-11 "RstWriteTIFFIFDEntry::write_values() - can't seek."), an unknown type (-50) or a
    /// short write (no report).
    bool write_values(RstTIFFDataOutput& out) const;
};
