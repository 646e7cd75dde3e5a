#pragma once

// A JPEG whose only application segment is an Exif block: no JFIF segment, so the resolution is the one
// its IFD0 states.

#include "tests/compactpdf/rst/tiff/TiffTestSupport.h"

#include <cstdint>
#include <vector>

namespace exiftest {

/// A JPEG whose first segment is a JFIF APP0 of 18 bytes (as cjpeg writes it; by default the tiny 8 x 8
/// grey JPEG of the TIFF tests) with that segment replaced by an APP1 Exif segment whose IFD0 gives
/// dpi x dpi (ResolutionUnit inch) and points to an Exif directory holding ExifVersion 2.3.
inline std::vector<uint8_t> exif_only_jpeg(uint32_t dpi, std::vector<uint8_t> jpeg = tifftest::tiny_jpeg()) {
    tifftest::TiffBuilder b;
    const std::size_t ifd0 = b.ifd();
    b.rational(ifd0, 282, dpi, 1);
    b.rational(ifd0, 283, dpi, 1);
    b.shorts(ifd0, 296, {2});
    const std::size_t exif = b.ifd();
    b.next(ifd0, tifftest::TiffBuilder::kEnd);
    b.next(exif, tifftest::TiffBuilder::kEnd);
    b.raw(exif, 36864, 7, 4, {'0', '2', '3', '0'}); // ExifVersion
    b.field(ifd0, 34665, 4, 1, 0);
    b.build();
    b.field(ifd0, 34665, 4, 1, b.offset_of(exif));
    const std::vector<uint8_t> tiff = b.build();

    const std::vector<uint8_t> app1 = tifftest::exif_app1(tiff);

    jpeg.erase(jpeg.begin() + 2, jpeg.begin() + 2 + 18); // the JFIF segment
    jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
    return jpeg;
}

} // namespace exiftest
