#pragma once

#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/jpeg/RstReadJPEGHeader.h"
#include "compactpdf/rst/tiff/RstReadExifHeader.h"

/// The Exif probes and the reader of an Exif file's primary image.
class RstReadExif {
public:
    /// The JPEG container first, then the TIFF one; null when the storage holds neither (-2 for a null or
    /// bad storage under "RstReadExif::private_header"). The caller releases the header.
    static RstReadExifHeader* private_header(InputStorage* storage);
    /// The primary image's reader; without a header the storage is probed (-12 "RstReadExif::create()"
    /// when it holds no Exif image). -2 for a null or bad storage.
    static RstRead* create(InputStorage* storage, RstReadExifHeader* header);
};

/// The probe of the JPEG container; the storage is left where it was.
class RstReadExifJPEG {
public:
    static RstReadExifHeader* private_header(InputStorage* storage);

    /// The JPEG probe's Exif step: the header of a JPEG file with a readable Exif block, also one of IFD0
    /// alone, which private_header does not take for an Exif file; its JPEG part (owned by the caller, who
    /// deletes the whole header through it), or null.
    static RstReadJPEGHeader* jpeg_private_header(InputStorage* storage);

    /// Hands jpeg_private_header to the JPEG probe (RstReadJPEG::set_exif_probe). Called by
    /// RstFormatServices::install only, which programs call at start-up; calling it again is harmless.
    static void install_in_jpeg_probe();
};

/// The probe of the TIFF container (IFD read flags 3).
class RstReadExifTIFF {
public:
    static RstReadExifHeader* private_header(InputStorage* storage);
};
