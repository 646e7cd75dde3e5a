// TIFF-FX MRC pages checked by libtiff: its tools take the file, and libtiff reads the mask and every layer
// image (as SubIFDs and their chains) with the pixels our writer was given.
#include "compactpdf/rst/bilevel/RstMMROption.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/jpeg/RstJPEGOption.h"
#include "tests/compactpdf/rst/tiff/TiffMRCTestSupport.h"

#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace mrctifftest;

// The process id keeps test processes running side by side from writing over each other's files.
std::string mrc_temp_file(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("tiffmrc_" + std::to_string(::getpid()) + "_" + name))
        .string();
}

// Returns the wait status from pclose, 0 when the command exits with success, or -1 when it could
// not be started. Standard error is folded into output, because libtiff's warnings arrive there.
int run_tool(const std::string& command, std::string& output) {
    output.clear();
    FILE* f = ::popen((command + " 2>&1").c_str(), "r");
    if (f == nullptr)
        return -1;
    std::array<char, 512> buf{};
    while (std::fgets(buf.data(), static_cast<int>(buf.size()), f) != nullptr)
        output += buf.data();
    return ::pclose(f);
}

// The stream is flushed and closed as it goes out of scope, so the file is complete before a tool
// opens it.
void save(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

/// Every scanline of the current directory.
std::vector<std::vector<uint8_t>> scanlines(TIFF* tif) {
    uint32_t height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    std::vector<std::vector<uint8_t>> rows;
    for (uint32_t y = 0; y < height; ++y) {
        std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(tif)));
        // A line that fails ends the list early, and the caller's comparison of rows or row counts
        // then fails.
        if (TIFFReadScanline(tif, row.data(), y, 0) < 0)
            break;
        rows.push_back(row);
    }
    return rows;
}

TEST(RstTIFFMRCOracleTest, LibtiffReadsTheMaskAndEveryLayerImage) {
    const Image page = test_page(80, 56);
    const Image mask = opstest::drain(mask_of(page));
    const Image back = opstest::drain(background_of(page));
    const Image fore = opstest::drain(foreground_of(page));
    const RstMMROption mmr(true, false, false);
    // 0x4949 and 0x4D4D are the TIFF byte-order marks II and MM; the file must read alike in both.
    for (int32_t order : {0x4949, 0x4D4D}) {
        SCOPED_TRACE(order == 0x4949 ? "little-endian" : "big-endian");
        // No layer coding and divisors of 1 keep the layers lossless and at full size, so their
        // pixels can be compared exactly.
        const RstWriteTIFFMRCOption option(0, 200, 200, 24, &mmr, nullptr, nullptr, 1, 1);
        const std::string path = mrc_temp_file("uncompressed.tif");
        save(path, write_mrc(page, option, kBack | kFore, order));

        std::string text;
        EXPECT_EQ(run_tool("tiffinfo -D '" + path + "'", text), 0) << text;
        // tiffinfo can warn and still exit with 0, so its text is searched as well.
        EXPECT_EQ(text.find("Warning"), std::string::npos) << text;
        EXPECT_EQ(text.find("Error"), std::string::npos) << text;

        TIFF* tif = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(tif, nullptr);
        // The mask: packed bits, set where the foreground shows (WhiteIsZero).
        uint16_t photometric = 99;
        // Starting from 99, a missing tag leaves a value that fails the check.
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        EXPECT_EQ(photometric, PHOTOMETRIC_MINISWHITE);
        EXPECT_EQ(scanlines(tif), mask.rows);
        uint16_t count = 0;
        uint64_t* offsets = nullptr;
        ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_SUBIFD, &count, &offsets));
        ASSERT_EQ(count, 2);
        // The offsets belong to the directory libtiff has open and do not outlive
        // TIFFSetSubDirectory, so they are copied first.
        const std::vector<uint64_t> subs(offsets, offsets + count);
        // Each SubIFD heads its layer's chain of three stripes (24 + 24 + 8 rows).
        for (size_t k = 0; k < 2; ++k) {
            SCOPED_TRACE(k == 0 ? "background" : "foreground");
            const Image& layer = k == 0 ? back : fore;
            ASSERT_TRUE(TIFFSetSubDirectory(tif, subs[k]));
            int top = 0;
            for (int stripe = 0; stripe < 3; ++stripe) {
                uint32_t subfile = 0;
                uint16_t p = 0;
                TIFFGetField(tif, TIFFTAG_SUBFILETYPE, &subfile);
                TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &p);
                EXPECT_EQ(subfile, 16u);
                EXPECT_EQ(p, PHOTOMETRIC_ITULAB);
                const auto rows = scanlines(tif);
                ASSERT_EQ(rows.size(), stripe < 2 ? 24u : 8u);
                // top carries the layer's row across the stripes: row 3 of the third stripe is
                // layer row 24 + 24 + 3 = 51.
                for (size_t y = 0; y < rows.size(); ++y)
                    ASSERT_EQ(rows[y], layer.rows[static_cast<size_t>(top) + y]) << "row " << top + y;
                top += static_cast<int>(rows.size());
                // Moving on must work after stripes 0 and 1 and fail after stripe 2, which proves
                // that the chain ends there.
                EXPECT_EQ(TIFFReadDirectory(tif) != 0, stripe < 2);
            }
        }
        TIFFClose(tif);
        std::filesystem::remove(path);
    }
}

TEST(RstTIFFMRCOracleTest, ToolsTakeJpegLayersAtHalfResolution) {
    const Image page = test_page(80, 56);
    const RstMMROption mmr(true, false, false);
    const RstEncodeJPEGOption jpeg(80, static_cast<int>(0x11101110));
    // Divisors 2 and 4: the background goes from 80 pixels at 300 dpi to 40 at 150, the foreground
    // to 20 at 75.
    const RstWriteTIFFMRCOption option(0, 300, 300, 16, &mmr, &jpeg, &jpeg, 2, 4);
    const std::string path = mrc_temp_file("jpeg.tif");
    save(path, write_mrc(page, option, kBack | kFore, 0x4949));
    std::string text;
    EXPECT_EQ(run_tool("tiffinfo '" + path + "'", text), 0) << text;
    EXPECT_EQ(text.find("Warning"), std::string::npos) << text;
    EXPECT_EQ(text.find("Error"), std::string::npos) << text;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    uint16_t count = 0;
    uint64_t* offsets = nullptr;
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_SUBIFD, &count, &offsets));
    ASSERT_EQ(count, 2);
    // Taken out before the directory changes, for libtiff then drops the array.
    const uint64_t foreground = offsets[1];
    ASSERT_TRUE(TIFFSetSubDirectory(tif, offsets[0]));
    uint32_t width = 0;
    uint16_t compression = 0;
    float xres = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres);
    EXPECT_EQ(width, 40u);
    EXPECT_EQ(compression, COMPRESSION_JPEG);
    EXPECT_FLOAT_EQ(xres, 150.0f);
    ASSERT_TRUE(TIFFSetSubDirectory(tif, foreground));
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres);
    EXPECT_EQ(width, 20u);
    EXPECT_FLOAT_EQ(xres, 75.0f);
    TIFFClose(tif);
    std::filesystem::remove(path);
}

} // namespace
