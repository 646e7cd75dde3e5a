/*
 * Uses libtiff as an independent reference for CCITT coding, in both directions. To encode, a page
 * is stored as an uncompressed one-strip TIFF, converted by the external tiffcp program, and the
 * strip is read back still compressed; to decode, the caller's code is wrapped as the raw strip of
 * a TIFF that libtiff then reads. Both directions work through files in a fresh temporary
 * directory and share one set of tags, so polarity and bit order agree. Decoding also swaps
 * libtiff's process-wide handlers and counts errors in a global, so two decodes must not overlap.
 */
#include "tests/compactpdf/rst/bilevel/TiffOracle.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>

namespace rsttest {

std::string make_temp_dir() {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("ccitt-oracle-" + std::to_string(rd()));
        std::error_code ec;
        // An existing directory of the same name makes this answer false, so a collision just
        // draws another number.
        if (std::filesystem::create_directory(dir, ec)) {
            return dir.string();
        }
    }
    ADD_FAILURE() << "cannot make a temporary directory";
    return std::string();
}

void remove_tree(const std::string& dir) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

namespace {

int g_libtiffErrors = 0;

void count_error(const char*, const char*, va_list) {
    ++g_libtiffErrors;
}

void set_bilevel_tags(TIFF* tif, int width, int height, int compression) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    // One strip covers the whole height, so strip 0 is the complete image.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(height));
}

} // namespace

std::vector<uint8_t> libtiff_g4_strip(const BilevelPage& page) {
    return libtiff_strip(page, "g4");
}

std::vector<uint8_t> libtiff_strip(const BilevelPage& page, const std::string& codec) {
    const std::string dir = make_temp_dir();
    const std::string raw = dir + "/raw.tif";
    const std::string g4 = dir + "/coded.tif";
    std::vector<uint8_t> strip;
    TIFF* out = TIFFOpen(raw.c_str(), "w");
    if (out == nullptr) {
        ADD_FAILURE() << "libtiff cannot create " << raw;
        remove_tree(dir);
        return strip;
    }
    set_bilevel_tags(out, page.width, page.height, COMPRESSION_NONE);
    std::vector<uint8_t> copy = page.bits;
    TIFFWriteEncodedStrip(out, 0, copy.data(), static_cast<tmsize_t>(copy.size()));
    TIFFClose(out);

    // The -r option keeps all rows in a single strip, which the check after reopening relies on;
    // the quotes protect the paths from the shell.
    const std::string command =
        "tiffcp -c " + codec + " -r " + std::to_string(page.height) + " '" + raw + "' '" + g4 + "'";
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << "tiffcp failed: " << command;
        remove_tree(dir);
        return strip;
    }
    TIFF* in = TIFFOpen(g4.c_str(), "r");
    if (in == nullptr || TIFFNumberOfStrips(in) != 1) {
        ADD_FAILURE() << "tiffcp did not write one strip";
        if (in) {
            TIFFClose(in);
        }
        remove_tree(dir);
        return strip;
    }
    // The array belongs to the TIFF handle and is valid only until TIFFClose, so its first count
    // is used before that.
    uint64_t* counts = nullptr;
    TIFFGetField(in, TIFFTAG_STRIPBYTECOUNTS, &counts);
    strip.resize(static_cast<size_t>(counts[0]));
    TIFFReadRawStrip(in, 0, strip.data(), static_cast<tmsize_t>(strip.size()));
    TIFFClose(in);
    remove_tree(dir);
    return strip;
}

BilevelPage libtiff_decode(const std::vector<uint8_t>& code, int width, int height,
                           const CcittFraming& framing, bool* ok) {
    *ok = false;
    BilevelPage page;
    page.width = width;
    page.height = height;
    page.bits.assign(static_cast<size_t>(page.row_bytes()) * height, 0);
    const std::string dir = make_temp_dir();
    const std::string path = dir + "/ours.tif";
    TIFF* out = TIFFOpen(path.c_str(), "w");
    if (out == nullptr) {
        remove_tree(dir);
        return page;
    }
    set_bilevel_tags(out, width, height, framing.compression);
    // The options tag belongs to the Group 3 codec, so it is set only for that scheme and after
    // the compression tag.
    if (framing.compression == 3) {
        TIFFSetField(out, TIFFTAG_GROUP3OPTIONS, framing.t4_options);
    }
    std::vector<uint8_t> copy = code;
    TIFFWriteRawStrip(out, 0, copy.data(), static_cast<tmsize_t>(copy.size()));
    TIFFClose(out);

    TIFFErrorHandler previousWarning = TIFFSetWarningHandler(nullptr);
    // Installed only around the read and put back below, so that errors in other libtiff calls
    // keep their usual reporting.
    TIFFErrorHandler previousError = TIFFSetErrorHandler(count_error);
    g_libtiffErrors = 0;
    TIFF* in = TIFFOpen(path.c_str(), "r");
    if (in != nullptr) {
        const tmsize_t want = static_cast<tmsize_t>(page.bits.size());
        const tmsize_t got = TIFFReadEncodedStrip(in, 0, page.bits.data(), want);
        *ok = got == want && g_libtiffErrors == 0;
        TIFFClose(in);
    }
    TIFFSetErrorHandler(previousError);
    TIFFSetWarningHandler(previousWarning);
    remove_tree(dir);
    return page;
}

} // namespace rsttest
