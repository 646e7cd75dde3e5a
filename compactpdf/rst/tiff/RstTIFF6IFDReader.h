#pragma once

#include "compactpdf/rst/tiff/RstTIFF6Header.h"
#include "compactpdf/rst/tiff/RstTIFFIFDReader.h"

/// The tag reader of TIFF 6.0 directories: stores every baseline and extension tag into a header model and
/// then makes the attributes consistent, reporting each repair (recoverable with read flags above 1).
class RstTIFF6IFDReader : public RstTIFFIFDReader {
public:
    RstTIFF6IFDReader(RstTIFF6Header* target, RstReadTIFFImageFileDirectory* directory)
        : RstTIFFIFDReader(directory), m_target(target) {}

    /// Defaults first (rows per strip of a single strip, one bits entry), then the checks proper.
    bool validate_consistency(uint8_t flags, RstTIFFDataInput& in) override;
    bool read_tag(const RstReadTIFFIFDEntry& entry, RstTIFFDataInput& in) override;
    /// Old-style JPEG: points the interchange format at the first strip when it is missing or conflicts.
    bool create_nested_info(uint8_t flags, RstTIFFDataInput& in) override;

    /// The checks and repairs of a directory (strips, photometric, resolution, size, samples, bits, rows,
    /// planar configuration, JPEG interchange format, byte counts, YCbCr subsampling).
    bool check_attributes(uint8_t flags);

    /// Reads a JPEG table set from count bytes at offset into the target's jpeg_table_set.
    bool read_jpeg_tables(RstTIFFDataInput& in, uint32_t offset, uint32_t count);

protected:
    RstTIFF6Header* m_target;
};
