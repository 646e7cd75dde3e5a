#pragma once

#include "compactpdf/rst/tiff/RstExifTIFFHeader.h"
#include "compactpdf/rst/tiff/RstTIFF6IFDReader.h"

/// The tag reader of Exif image directories (IFD0 and the thumbnail's IFD1): the TIFF 6.0 tags plus the
/// Exif and GPS pointers. A JPEG thumbnail directory is presented as one old-style JPEG YCbCr strip of the
/// thumbnail's size; the TIFF 6.0 consistency repairs are not run.
class RstExifTIFFIFDReader : public RstTIFF6IFDReader {
public:
    RstExifTIFFIFDReader(RstExifTIFFHeader* target, RstReadTIFFImageFileDirectory* directory)
        : RstTIFF6IFDReader(target, directory), m_exifTarget(target) {}

    bool read_tag(const RstReadTIFFIFDEntry& entry, RstTIFFDataInput& in) override;
    /// Without a JPEG interchange format, nothing to do; with one, the embedded stream must describe an
    /// image (false otherwise) whose attributes replace the directory's.
    bool validate_consistency(uint8_t flags, RstTIFFDataInput& in) override;

private:
    RstExifTIFFHeader* m_exifTarget;
};
