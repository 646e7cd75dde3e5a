#pragma once

// Progressive JPEG streams made by libjpeg in memory (the scan script of jpeg_simple_progression, as
// cjpeg -progressive writes it), for the tests that read such pages.

#include "tests/compactpdf/rst/jpeg/JpegTestUtil.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
// jmorecfg.h defines TRUE and FALSE as macros; the platform's constants of those names
// (platform/base/WinTypes.h) may follow in one unity batch, so they are undefined here.
#undef TRUE
#undef FALSE

namespace jpegtest {

/// The image coded by libjpeg at quality 85 with a JFIF density of `dpi` dots an inch (unit 0 when dpi is
/// 0): progressive (every scan of jpeg_simple_progression) or baseline, 4:2:0 chroma for three channels
/// unless `fullChroma`. Empty on failure.
inline std::vector<uint8_t> libjpeg_encode(const Image& im, bool progressive, int dpi = 300,
                                           bool fullChroma = false) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(im.width);
    info.image_height = static_cast<JDIMENSION>(im.height);
    info.input_components = im.channels;
    info.in_color_space = im.channels == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, true);
    info.density_unit = dpi > 0 ? 1 : 0;
    info.X_density = static_cast<UINT16>(dpi > 0 ? dpi : 1);
    info.Y_density = static_cast<UINT16>(dpi > 0 ? dpi : 1);
    if (fullChroma && im.channels == 3) {
        info.comp_info[0].h_samp_factor = 1;
        info.comp_info[0].v_samp_factor = 1;
    }
    if (progressive) {
        jpeg_simple_progression(&info);
    }
    jpeg_start_compress(&info, true);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(im.row(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

} // namespace jpegtest
