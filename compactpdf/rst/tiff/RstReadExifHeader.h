#pragma once

#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstPrivateHeader.h"
#include "compactpdf/rst/framework/RstRead.h"

#include <cstdint>

class RstReadExifTIFFHeader;
class RstReadJPEGHeader;

/// The header of an Exif image, in a JPEG file (the Exif block in an application segment) or in a TIFF
/// file (IFD0 pointing to an Exif directory).
class RstReadExifHeader : public RstPrivateHeader {
public:
    ~RstReadExifHeader() override = default;

    /// The primary image's description.
    virtual const RstHeader& header() = 0;
    /// 1 good, 2 or more a recoverable warning, 0 or below an error (-12: not Exif).
    virtual int32_t status() const = 0;
    /// True for the TIFF container.
    virtual bool is_tiff() const = 0;
    /// IFD0 with the Exif records; null while the Exif block could not be read.
    virtual RstReadExifTIFFHeader* exif_tiff_header() = 0;
    /// The JPEG header of a JPEG container; null for TIFF.
    virtual RstReadJPEGHeader* jpeg_header() = 0;
    /// The reader of the primary image from storage (the file the header was read from).
    virtual RstRead* create_reader(InputStorage* storage) = 0;
    virtual int64_t x_dpi() = 0;
    virtual int64_t y_dpi() = 0;
};
