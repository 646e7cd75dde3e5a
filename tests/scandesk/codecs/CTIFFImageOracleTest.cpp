// Pages written by libtiff (and rewritten by tiffcp) read by CTIFFImage to libtiff's pixels; pages
// written by CTIFFImage read by libtiff to ours.

#include "scandesk/codecs/CTIFFImage.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>

#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/Common/CStdFile.h"
#include "scandesk/Image/CJPEGImage.h"
#include "scandesk/Image/Palette.h"
#include "tests/scandesk/codecs/CodecTestSupport.h"

namespace {

using codec_test::Bytes;
using codec_test::Run;
using codec_test::TempDir;

// A test picture that serves both as the input to a writer and as the expected result of a reader.
// The defaults describe one 8-bit sample per pixel, and MakePage replaces every field.
struct Page {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bits = 8;
    uint16_t samples = 1;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    Bytes rows; // packed as TIFF stores them
    // Rows are padded to a whole byte, so the bit count is rounded up: 45 one-bit pixels give (45
    // + 7) / 8 = 6 bytes, and 29 RGB pixels give (696 + 7) / 8 = 87. Widening width first makes
    // the product a size_t.
    size_t RowBytes() const { return (size_t{width} * samples * bits + 7) / 8; }
};

// Fills the rows with a pattern that is the same on each run, so a failure can be repeated. Runs
// of 11 bytes alternate between a ramp and pseudo-random bytes: bytes 0 to 10 are 0, 3, ... 30,
// and bytes 11 to 21 are noise. This gives a coder both regular and irregular data.
Page MakePage(uint32_t width, uint32_t height, uint16_t bits, uint16_t samples, uint16_t photometric) {
    Page p{width, height, bits, samples, photometric, {}};
    p.rows.resize(p.RowBytes() * height);
    uint32_t s = 777;
    for (size_t i = 0; i < p.rows.size(); ++i) {
        // The generator also steps on the ramp bytes, so each noise byte depends on its index
        // alone. Bits 16 to 23 of the state are the ones used.
        s = s * 1103515245u + 12345u;
        p.rows[i] = (i / 11) % 2 == 0 ? static_cast<uint8_t>(i * 3) : static_cast<uint8_t>(s >> 16);
    }
    // For a width of 45 the last byte of a row holds 45 % 8 = 5 pixels. The mask is 0xFF << 3, cut
    // to 0xF8, which clears the three low bits.
    if (bits == 1 && width % 8 != 0) // padding bits are not image data
        for (uint32_t y = 0; y < height; ++y)
            p.rows[(y + 1) * p.RowBytes() - 1] &= static_cast<uint8_t>(0xFF << (8 - width % 8));
    return p;
}

// Writes the page with libtiff.
void WriteWithLibtiff(const std::string& path, const Page& p, const char* mode, uint16_t compression,
                      uint32_t rowsPerStrip) {
    // In a libtiff mode string the letter b asks for a big-endian file, not for binary access, so
    // "wb" and "w" give files of different byte order.
    TIFF* tif = TIFFOpen(path.c_str(), mode);
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, p.samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, p.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    // The last strip may be shorter: 13 rows in strips of 4 make strips of 4, 4, 4 and 1 rows.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    // The two resolutions differ, so a reader that swaps them or uses one for both fails the
    // comparison.
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 200.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 100.0f);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    // RGB accounts for three samples. The fourth has to be declared as an extra sample, here alpha
    // that is not multiplied into the colours.
    if (p.samples == 4) {
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    // One vector holds three tables of 256 entries, red, then green, then blue. Colour map entries
    // are 16 bits wide, and the factor 257 stretches a byte over that range: 200 becomes 51400,
    // which is 0xC8C8.
    std::vector<uint16_t> map(3 * 256);
    if (p.photometric == PHOTOMETRIC_PALETTE) {
        for (int i = 0; i < 256; ++i) {
            map[i] = static_cast<uint16_t>(i * 257);
            map[256 + i] = static_cast<uint16_t>((255 - i) * 257);
            map[512 + i] = static_cast<uint16_t>((i * 7 % 256) * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + 256, map.data() + 512);
    }
    // TIFFWriteScanline takes a buffer that is not const, while the page is const and is compared
    // with the read result later. Each row therefore goes through this scratch copy.
    Bytes row(p.RowBytes());
    for (uint32_t y = 0; y < p.height; ++y) {
        std::memcpy(row.data(), p.rows.data() + y * p.RowBytes(), row.size());
        ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, 0), 1);
    }
    // Closing writes out the remaining strip data and the directory. The file can be read by
    // others only after this call.
    TIFFClose(tif);
}

// The outcome of one read by CTIFFImage. A code of 0 means that the step threw nothing, and rows
// stays empty when either code is set.
struct Read {
    unsigned long headerCode = 0;
    unsigned long rowsCode = 0;
    int32_t pixelType = 0;
    int32_t resolution[2] = {0, 0};
    Bytes rows;
};

// Takes a page through ReadHeader, the getters, ReadRows and EndRows, and turns a thrown code into
// a field of the result so that tests can compare it. When the header fails, rowsCode stays 0
// because the rows were not tried. Exceptions of other types pass through to the test.
Read ReadWithOurs(const std::string& path) {
    Read r;
    CStdFile file(path.c_str());
    CTIFFImage image(0, 0);
    // The file is a local object of this function, so the image must not delete it. It is declared
    // before the image and therefore outlives it.
    image.SetFileNotOwned(1);
    try {
        image.ReadHeader(&file);
    } catch (unsigned long code) {
        r.headerCode = code;
        return r;
    }
    ImageRect b;
    image.GetBounds(&b);
    ImageFormat f;
    image.GetFormat(&f);
    r.pixelType = f.pixelType;
    image.GetResolution(r.resolution);
    // The six numbers are the page's width and height, then the left, top, right and bottom of the
    // block, with right and bottom exclusive. The block is not allocated here, unlike the blocks
    // that are filled for writing. Its format is asked for only after ReadRows.
    CImageData block({b.right, b.bottom, 0, 0, b.right, b.bottom}, 0);
    try {
        image.ReadRows(&block);
        // EndRows sits in the same try block, so a code thrown while finishing also counts as a
        // failure of the rows.
        image.EndRows();
    } catch (unsigned long code) {
        r.rowsCode = code;
        return r;
    }
    // From here f describes the block and no longer the image. Its bytesPerRow gives the size of
    // the copy, which is needed because the block's buffer ends with this function.
    block.GetFormat(&f);
    const auto* p = static_cast<const uint8_t*>(block.GetBuffer());
    r.rows.assign(p, p + static_cast<size_t>(f.bytesPerRow) * b.bottom);
    return r;
}

// The rows CTIFFImage should give for a page libtiff wrote: the leading three samples of RGBA,
// and WhiteIsZero pages inverted so that 0 is black.
Bytes ExpectedRows(const Page& p) {
    Bytes expected;
    for (uint32_t y = 0; y < p.height; ++y) {
        const uint8_t* row = p.rows.data() + y * p.RowBytes();
        // Each group of four bytes gives its first three, so a row of 29 pixels shrinks from 116
        // to 87 bytes.
        if (p.samples == 4) {
            for (uint32_t x = 0; x < p.width; ++x)
                expected.insert(expected.end(), row + 4 * x, row + 4 * x + 3);
        } else {
            expected.insert(expected.end(), row, row + p.RowBytes());
        }
    }
    // The inversion works on whole bytes and so turns cleared padding bits into ones. That is why
    // the expected rows also go through WithoutPadding before they are compared. Palette rows are
    // left as indices.
    if (p.photometric == PHOTOMETRIC_MINISWHITE)
        for (uint8_t& b : expected)
            b = static_cast<uint8_t>(~b);
    return expected;
}

// Bits past the last pixel of a bilevel row are not image data: cleared before rows are compared.
Bytes WithoutPadding(Bytes rows, const Page& p) {
    // Rows of an unexpected size are returned as they came. The comparison then reports the
    // difference, and the loop does not index past the end of a short buffer.
    if (p.bits == 1 && p.width % 8 != 0 && rows.size() == p.RowBytes() * p.height)
        for (uint32_t y = 0; y < p.height; ++y)
            rows[(y + 1) * p.RowBytes() - 1] &= static_cast<uint8_t>(0xFF << (8 - p.width % 8));
    return rows;
}

// Each case is written by libtiff, optionally rewritten by tiffcp, and read by CTIFFImage. Type,
// resolution and pixels must then match the page that was generated.
TEST(CTIFFImageOracleTest, LibtiffPagesReadToTheirPixels) {
    TempDir dir;
    struct Case {
        const char* why;
        Page page;
        const char* mode;
        uint16_t compression;
        uint32_t rowsPerStrip;
        const char* tiffcp; // options of a tiffcp pass over the file, or null
        int32_t pixelType;
    };
    // The last two cases are written compressed, but tiffcp's "-c none" decodes them, so
    // CTIFFImage meets uncompressed strips. The -r option sets the rows per strip: 11 rows by 3
    // give strips of 3, 3, 3 and 2, and 13 rows by 5 give 5, 5 and 3. The expected pixel types are
    // 1 for bilevel, 3 for grey, 5 for palette and 7 for RGB.
    const Case cases[] = {
        {"bilevel WhiteIsZero", MakePage(45, 13, 1, 1, PHOTOMETRIC_MINISWHITE), "w", COMPRESSION_NONE, 13,
         nullptr, 1},
        {"bilevel BlackIsZero, strips of 4 rows", MakePage(45, 13, 1, 1, PHOTOMETRIC_MINISBLACK), "w",
         COMPRESSION_NONE, 4, nullptr, 1},
        {"grey, big-endian", MakePage(31, 9, 8, 1, PHOTOMETRIC_MINISBLACK), "wb", COMPRESSION_NONE, 9,
         nullptr, 3},
        {"grey WhiteIsZero", MakePage(31, 9, 8, 1, PHOTOMETRIC_MINISWHITE), "w", COMPRESSION_NONE, 9, nullptr,
         3},
        {"RGB", MakePage(29, 11, 8, 3, PHOTOMETRIC_RGB), "w", COMPRESSION_NONE, 11, nullptr, 7},
        {"RGB with alpha", MakePage(29, 11, 8, 4, PHOTOMETRIC_RGB), "w", COMPRESSION_NONE, 11, nullptr, 7},
        {"palette", MakePage(30, 10, 8, 1, PHOTOMETRIC_PALETTE), "w", COMPRESSION_NONE, 10, nullptr, 5},
        {"RGB through tiffcp: big-endian, strips of 3 rows", MakePage(29, 11, 8, 3, PHOTOMETRIC_RGB), "w",
         COMPRESSION_LZW, 11, "-B -c none -r 3", 7},
        {"bilevel through tiffcp from G4", MakePage(45, 13, 1, 1, PHOTOMETRIC_MINISWHITE), "w",
         COMPRESSION_CCITTFAX4, 13, "-c none -r 5", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The same name serves every case, as opening with a "w" mode truncates what the previous
        // case left.
        std::string path = dir.File("libtiff.tif");
        WriteWithLibtiff(path, c.page, c.mode, c.compression, c.rowsPerStrip);
        if (c.tiffcp != nullptr) {
            const std::string copy = dir.File("tiffcp.tif");
            // This needs the tiffcp program on the machine. A nonzero exit status ends the whole
            // test, not just this case.
            ASSERT_EQ(codec_test::Run(std::string("tiffcp ") + c.tiffcp + " '" + path + "' '" + copy + "'"),
                      0);
            path = copy;
        }
        const Read r = ReadWithOurs(path);
        ASSERT_EQ(r.headerCode, 0u);
        ASSERT_EQ(r.rowsCode, 0u);
        EXPECT_EQ(r.pixelType, c.pixelType);
        // Resolutions are fixed-point numbers with 16 fraction bits, in dots per inch: 200 dpi is
        // 200 * 65536 = 13107200.
        EXPECT_EQ(r.resolution[0], 200 * 65536);
        EXPECT_EQ(r.resolution[1], 100 * 65536);
        EXPECT_EQ(WithoutPadding(r.rows, c.page), WithoutPadding(ExpectedRows(c.page), c.page));
    }
}

// Codings this class does not decode: the header is refused, or the header reads and the rows are
// refused; never rows that were not filled.
TEST(CTIFFImageOracleTest, LibtiffCodingsItDoesNotDecodeAreRefused) {
    TempDir dir;
    struct Case {
        const char* why;
        Page page;
        uint16_t compression;
        unsigned long headerCode;
        unsigned long rowsCode;
    };
    // The split between the two code columns is part of what is tested. LZW, PackBits and Deflate
    // must already fail in ReadHeader, while the fax codings G3 and G4 must pass it and fail in
    // ReadRows.
    const Case cases[] = {
        {"LZW", MakePage(16, 4, 8, 1, PHOTOMETRIC_MINISBLACK), COMPRESSION_LZW, kComErrTiffCompression, 0},
        {"PackBits", MakePage(16, 4, 8, 1, PHOTOMETRIC_MINISBLACK), COMPRESSION_PACKBITS,
         kComErrTiffCompression, 0},
        {"Deflate", MakePage(16, 4, 8, 1, PHOTOMETRIC_MINISBLACK), COMPRESSION_ADOBE_DEFLATE,
         kComErrTiffCompression, 0},
        {"G3", MakePage(16, 4, 1, 1, PHOTOMETRIC_MINISWHITE), COMPRESSION_CCITTFAX3, 0,
         kComErrTiffCompression},
        {"G4", MakePage(16, 4, 1, 1, PHOTOMETRIC_MINISWHITE), COMPRESSION_CCITTFAX4, 0,
         kComErrTiffCompression},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string path = dir.File("coded.tif");
        WriteWithLibtiff(path, c.page, "w", c.compression, 4);
        const Read r = ReadWithOurs(path);
        // Both codes are compared, so a refusal at the wrong step fails as well: if ReadHeader
        // refused G4, headerCode would be set and rowsCode would be 0.
        EXPECT_EQ(r.headerCode, c.headerCode);
        EXPECT_EQ(r.rowsCode, c.rowsCode);
        EXPECT_TRUE(r.rows.empty());
    }
}

// The opposite direction: CTIFFImage writes a page in two blocks, and libtiff must report the same
// tags, colours and bytes.
TEST(CTIFFImageOracleTest, OurPagesReadByLibtiff) {
    TempDir dir;
    struct Case {
        const char* why;
        int32_t pixelType;
        uint16_t bits, samples, photometric;
    };
    const Case cases[] = {
        {"bilevel", 1, 1, 1, PHOTOMETRIC_MINISBLACK},
        {"grey", 3, 8, 1, PHOTOMETRIC_MINISBLACK},
        {"palette", 5, 8, 1, PHOTOMETRIC_PALETTE},
        {"RGB", 7, 8, 3, PHOTOMETRIC_RGB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Page page = MakePage(37, 12, c.bits, c.samples, c.photometric);
        const std::string path = dir.File("ours.tif");
        // Every case uses the same path, so the previous page is removed first and no old bytes
        // can remain behind a shorter new file.
        std::remove(path.c_str());
        {
            CStdFile file(path.c_str());
            CTIFFImage image(0, 0);
            image.SetFileNotOwned(1);
            PaletteRecord* palette = nullptr;
            if (c.pixelType == 5) {
                palette = Palette_Create(256);
                for (int i = 0; i < 256; ++i) {
                    // The three channels follow different rules, so an exchange of channels shows.
                    // Entry 200 becomes red 200, green 55 and blue 600 cut to a byte, which is 88.
                    Palette_Entry(palette, i)[0] = static_cast<uint8_t>(i);
                    Palette_Entry(palette, i)[1] = static_cast<uint8_t>(255 - i);
                    Palette_Entry(palette, i)[2] = static_cast<uint8_t>(i * 3);
                }
            }
            const int32_t resolution[2] = {300 * 65536, 150 * 65536};
            image.WriteHeader(&file, {0, 0, 37, 12}, c.pixelType, resolution, palette);
            // Two blocks of rows, as a writer hands them over.
            for (int32_t top : {0, 5}) {
                // Bottom is exclusive, so the blocks hold rows 0 to 4 and rows 5 to 11.
                const int32_t bottom = top == 0 ? 5 : 12;
                CImageData block({37, 12, 0, top, 37, bottom}, 0);
                // The block's bytes per row are set to the page's own row size, so one memcpy can
                // move all its rows. For RGB a row is 37 * 3 = 111 bytes: the second block starts
                // at byte 555 and takes 777 bytes.
                block.Allocate({c.pixelType, static_cast<int32_t>(page.RowBytes()), c.samples, 1, nullptr});
                std::memcpy(block.GetBuffer(), page.rows.data() + top * page.RowBytes(),
                            (bottom - top) * page.RowBytes());
                image.WriteRows(&block);
            }
            // The page is finished before the file is closed, and the file is closed before
            // libtiff opens the same path.
            image.EndRows();
            file.Close();
        }
        TIFF* tif = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(tif, nullptr);
        uint32_t width = 0, height = 0;
        uint16_t bits = 0, samples = 0, photometric = 0;
        float xres = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
        // The defaulted getter answers the standard's value, 1, when a tag is absent, so a page
        // that omits one of these two entries can still match where 1 is expected.
        TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres);
        EXPECT_EQ(width, 37u);
        EXPECT_EQ(height, 12u);
        EXPECT_EQ(bits, c.bits);
        EXPECT_EQ(samples, c.samples);
        EXPECT_EQ(photometric, c.photometric);
        EXPECT_FLOAT_EQ(xres, 300.0f);
        if (c.pixelType == 5) {
            // libtiff answers pointers into its own storage, so the entries are compared before
            // TIFFClose.
            uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
            ASSERT_EQ(TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue), 1);
            // Only the high byte of an entry is compared. Colours scaled by 257 and colours
            // shifted left by 8 both pass.
            EXPECT_EQ(red[200] >> 8, 200);
            EXPECT_EQ(green[200] >> 8, 55);
            EXPECT_EQ(blue[200] >> 8, (200 * 3) & 255);
        }
        Bytes rows(page.RowBytes() * height);
        for (uint32_t y = 0; y < height; ++y)
            ASSERT_EQ(TIFFReadScanline(tif, rows.data() + y * page.RowBytes(), y, 0), 1);
        TIFFClose(tif);
        // Padding is not masked here. MakePage cleared it, so the three spare bits at the end of
        // each 37-pixel bilevel row must also be 0 in the file.
        EXPECT_EQ(rows, page.rows);
    }
}

// Writes an RGB picture as a JPEG strip and lets libtiff decode it. JPEG is lossy, so the colours
// are judged by their mean error and not byte by byte.
TEST(CTIFFImageOracleTest, OurJpegStripShowsItsColoursInLibtiff) {
    TempDir dir;
    const uint32_t width = 48, height = 32;
    Bytes rgb(size_t{width} * height * 3);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = rgb.data() + 3 * (size_t{y} * width + x);
            // Red jumps from 220 to 30 at column 24, while green climbs to 31 * 7 = 217 and blue
            // to 47 * 5 = 235, so no value wraps. Each channel has its own shape, which makes
            // swapped channels cost far more than the allowed error.
            p[0] = static_cast<uint8_t>(x < 24 ? 220 : 30);
            p[1] = static_cast<uint8_t>(y * 7);
            p[2] = static_cast<uint8_t>(x * 5);
        }
    const std::string path = dir.File("jpeg.tif");
    {
        CStdFile file(path.c_str());
        CTIFFImage image(0, 0);
        image.SetFileNotOwned(1);
        // Compression and preset are chosen before WriteHeader. The value 7 is TIFF's JPEG
        // compression, and the 7 passed to WriteHeader below is the RGB pixel type.
        image.SetCompression(7);
        image.SetJpegPreset(0);
        const int32_t resolution[2] = {150 * 65536, 150 * 65536};
        image.WriteHeader(&file, {0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)}, 7,
                          resolution, nullptr);
        CImageData block({48, 32, 0, 0, 48, 32}, 0);
        block.Allocate({7, 3 * 48, 3, 1, nullptr});
        std::memcpy(block.GetBuffer(), rgb.data(), rgb.size());
        image.WriteRows(&block);
        image.EndRows();
        file.Close();
    }
    // The page's tags agree with its strip: libtiff reads it without a warning.
    static int warnings = 0;
    // The counter is static because a lambda used as a plain function pointer cannot capture a
    // local variable. It is reset here since a static is initialised only once, even when the test
    // is repeated in one process.
    warnings = 0;
    const TIFFErrorHandler previous =
        TIFFSetWarningHandler([](const char*, const char*, va_list) { ++warnings; });
    // The handler is already in place, so warnings raised while the directory is read are counted
    // too.
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    uint16_t photometric = 0;
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    // RGB rows went in, but the strip holds YCbCr data, and the tag has to say so for a reader to
    // convert the colours back.
    EXPECT_EQ(photometric, PHOTOMETRIC_YCBCR);
    std::vector<uint32_t> raster(size_t{width} * height);
    // This call converts the strip to RGBA. Top-left orientation puts pixel (x, y) at y * width +
    // x, the order of the rgb buffer; libtiff's plain variant starts at the bottom row.
    ASSERT_EQ(TIFFReadRGBAImageOriented(tif, width, height, raster.data(), ORIENTATION_TOPLEFT, 0), 1);
    TIFFClose(tif);
    // The warning handler is global to libtiff, so the previous one is put back for the tests that
    // follow.
    TIFFSetWarningHandler(previous);
    EXPECT_EQ(warnings, 0);
    double error = 0;
    for (size_t i = 0; i < raster.size(); ++i) {
        const int channels[3] = {static_cast<int>(TIFFGetR(raster[i])), static_cast<int>(TIFFGetG(raster[i])),
                                 static_cast<int>(TIFFGetB(raster[i]))};
        for (int k = 0; k < 3; ++k)
            error += std::pow(channels[k] - rgb[3 * i + k], 2);
    }
    // The small constant keeps the division defined when the pictures are equal. The limit of 30
    // dB allows a mean squared error of about 65, or roughly 8 levels per sample.
    const double psnr = 10 * std::log10(255.0 * 255.0 / (error / rgb.size() + 1e-9));
    EXPECT_GT(psnr, 30.0) << "libtiff shows the strip's colours";
}

// A JPEG image held in memory wrapped as the one strip of a TIFF page: the page's tags describe
// the JPEG, and its strip is the JPEG's bytes.
TEST(CTIFFImageOracleTest, JpegImageWrappedAsATiffPage) {
    TempDir dir;
    const int32_t width = 40, height = 24;
    CMemoryFile jpegFile;
    jpegFile.OpenAlways(3);
    CJPEGImage jpeg(0, 0);
    jpeg.SetFileNotOwned(1);
    jpeg.SelectQualityPreset(0);
    const int32_t resolution[2] = {200 * 65536, 200 * 65536};
    jpeg.WriteHeader(&jpegFile, {0, 0, width, height}, 3, resolution, nullptr);
    CImageData block({width, height, 0, 0, width, height}, 0);
    block.Allocate({3, width, 1, 1, nullptr});
    // The picture only has to give the encoder something to code. The test compares the coded
    // stream and does not decode these pixels.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            block.Row(y)[x] = static_cast<uint8_t>(x * 6 + y);
    jpeg.WriteRows(&block);
    jpeg.EndRows();
    const auto* data = static_cast<const uint8_t*>(jpegFile.GetData());
    // The stream is copied after EndRows has completed it and before the wrapper is made, so the
    // comparison below uses an independent snapshot.
    const Bytes jpegBytes(data, data + jpegFile.Length());

    const std::string path = dir.File("wrapped.tif");
    CTIFFImage::Install(); // the factory makes the wrapper, as in a program after its start-up
    {
        CStdFile file(path.c_str());
        std::unique_ptr<CComImage> tiff(jpeg.CreateTIFFWrapper(&file, PHOTOMETRIC_MINISBLACK));
        ASSERT_EQ(tiff->GetType(), CComImage::kTypeTiff) << "the factory made a TIFF image";
        tiff->SetFileNotOwned(1);
        // No WriteRows call comes before this. The strip's content comes from the JPEG image that
        // made the wrapper, and the page only has to be finished.
        tiff->EndRows();
        file.Close();
    }
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    uint32_t w = 0, h = 0;
    uint16_t compression = 0, photometric = 0, bits = 0;
    float xResolution = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xResolution);
    EXPECT_EQ(w, static_cast<uint32_t>(width));
    EXPECT_EQ(h, static_cast<uint32_t>(height));
    // The wrapped page carries the old-style JPEG value, unlike pages written with
    // SetCompression(7).
    EXPECT_EQ(compression, COMPRESSION_OJPEG);
    EXPECT_EQ(photometric, PHOTOMETRIC_MINISBLACK);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(xResolution, 200.0f);
    ASSERT_EQ(TIFFNumberOfStrips(tif), 1u);
    // libtiff hands out no raw old-style JPEG strips: the strip is taken from the file where the
    // directory places it.
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    ASSERT_EQ(TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets), 1);
    ASSERT_EQ(TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts), 1);
    // The arrays belong to libtiff, so the values are copied out before the file is closed.
    const uint64_t offset = offsets[0], count = counts[0];
    TIFFClose(tif);
    EXPECT_EQ(count, jpegBytes.size());
    const Bytes whole = codec_test::ReadFile(path);
    // Without this check a wrong offset or count would build iterators beyond the end of the
    // file's bytes.
    ASSERT_LE(offset + count, whole.size());
    const Bytes strip(whole.begin() + static_cast<std::ptrdiff_t>(offset),
                      whole.begin() + static_cast<std::ptrdiff_t>(offset + count));
    EXPECT_EQ(strip, jpegBytes) << "the strip is the JPEG image's stream";

    // A TIFF that cannot be written leaves the caller's file object alone.
    CStdFile nowhere(dir.File("missing/folder/wrapped.tif").c_str());
    // The folder does not exist, so the file cannot be created and the call must throw a code. The
    // delete applies only if a wrapper is returned after all.
    EXPECT_THROW(delete jpeg.CreateTIFFWrapper(&nowhere, PHOTOMETRIC_MINISBLACK), unsigned long);
    EXPECT_FALSE(nowhere.IsOpen());
}

} // namespace
