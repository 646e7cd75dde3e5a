#pragma once
// The pages of a saved TIFF as libtiff decodes them, for the tests that compare them with the
// pages the source sent.

#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/scandesk/codecs/CodecTestSupport.h"

namespace app_test {

/// The rows of every directory of the TIFF at `path`, bilevel rows with 1 for white as the source
/// sends them; empty when libtiff cannot open the file. `heights`, when given, gets each
/// directory's ImageLength.
inline std::vector<codec_test::Bytes> ReadTiffPages(const std::string& path,
                                                    std::vector<uint32_t>* heights = nullptr) {
    std::vector<codec_test::Bytes> pages;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr)
        return pages;
    do {
        uint32_t height = 0;
        uint16_t photometric = 1, bits = 1;
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
        TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
        if (heights != nullptr)
            heights->push_back(height);
        codec_test::Bytes page, row(static_cast<size_t>(TIFFScanlineSize(tiff)));
        for (uint32_t y = 0; y < height && TIFFReadScanline(tiff, row.data(), y, 0) >= 0; ++y) {
            if (bits == 1 && photometric == PHOTOMETRIC_MINISWHITE) {
                for (uint8_t& b : row)
                    b = static_cast<uint8_t>(~b);
            }
            page.insert(page.end(), row.begin(), row.end());
        }
        pages.push_back(page);
    } while (TIFFReadDirectory(tiff));
    TIFFClose(tiff);
    return pages;
}

} // namespace app_test
