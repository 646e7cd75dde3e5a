#pragma once

#include "compactpdf/rst/tiff/RstTIFFIFDEntry.h"
#include "compactpdf/rst/tiff/RstTIFFImageFileDirectory.h"

#include <cstdint>
#include <vector>

/// File positions of the values that a writer patches after the directory is written (0 when the
/// directory has no such entry).
struct RstTIFFValuePositions {
    uint32_t offsets = 0;     ///< StripOffsets or TileOffsets
    uint32_t byte_counts = 0; ///< StripByteCounts or TileByteCounts
    uint32_t sub_ifds = 0;    ///< SubIFDs
    uint32_t jpeg_length = 0; ///< JPEGInterchangeFormatLength
};

/// A directory being written. Layout (TIFF 6.0, section 2): entry count, the 12-byte entries, the next
/// directory offset, then the outside values in entry order, each at an even offset, and a pad byte when
/// the directory ends odd.
class RstWriteTIFFImageFileDirectory : public RstTIFFImageFileDirectory<RstWriteTIFFIFDEntry> {
public:
    /// Bytes the directory occupies at an even position, values and final pad included.
    uint32_t size() const;
    /// Writes the directory at the writer's position and fills positions; answers the entries written,
    /// fewer than there are (0 when even the count could not be written) when any byte of the directory
    /// (count, entries, next-directory offset, outside values, pad) did not reach the storage, which is
    /// reported as -11.
    uint32_t write(RstTIFFDataOutput& out, RstTIFFValuePositions& positions);

    /// Where the last write put the next-directory offset.
    uint32_t next_ifd_offset_position = 0;
};
