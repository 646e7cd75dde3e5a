#pragma once

#include "compactpdf/rst/framework/OutputStorage.h"

#include <cstdint>

/// The 8-byte image file header: byte order mark, 42 and the offset of the first directory.
class RstWriteTIFFImageFileHeader {
public:
    RstWriteTIFFImageFileHeader(uint32_t byteOrder, uint32_t firstIfdOffset)
        : byte_order(byteOrder), first_ifd_offset(firstIfdOffset) {}

    /// Writes the header at the storage's position, big-endian when the byte order is 0x4D4D; answers 8,
    /// or 0 after -11 under "RstWriteTIFFImageFileHeader::write()".
    int32_t write(OutputStorage* storage) const;

    uint32_t byte_order;
    uint32_t magic = 42;
    uint32_t first_ifd_offset;
};
