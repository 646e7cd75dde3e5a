// Files written by libtiff, read back page by page; pixels compared exactly.
#include "compactpdf/rst/colour/RstGrayColorType.h"
#include "compactpdf/rst/colour/RstGrayReverseColorType.h"
#include "compactpdf/rst/colour/RstRGBColorType.h"
#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/framework/FileInputStorage.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/formats/RstReadLZW23.h"
#include "compactpdf/rst/tiff/RstReadAndDecodeCodeTiles.h"
#include "compactpdf/rst/tiff/RstReadTIFF.h"
#include "tests/compactpdf/rst/tiff/TiffTestSupport.h"
#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"

#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// A page as it goes into the writer and as it has to come out of the reader. Each row starts on a
// byte boundary.
struct Page {
    uint32_t width;
    uint32_t height;
    uint16_t bits;
    uint16_t samples;
    uint16_t photometric;
    std::vector<uint8_t> pixels; // packed rows
    // Rounds up to whole bytes: 61 pixels of 1 bit give (61 + 7) / 8 = 8, and 19 pixels of three
    // 8-bit samples give 57.
    std::size_t row_bytes() const { return (std::size_t(width) * samples * bits + 7) / 8; }
};

// Builds a page whose contents follow from its size and seed alone, so a failure can be repeated.
// The photometric follows from the format: three samples are RGB, 1 bit is white-is-zero as usual
// for fax data, and the rest is black-is-zero.
Page make_page(uint32_t width, uint32_t height, uint16_t bits, uint16_t samples, int seed) {
    Page p{width,
           height,
           bits,
           samples,
           static_cast<uint16_t>(samples == 3 ? PHOTOMETRIC_RGB
                                 : bits == 1  ? PHOTOMETRIC_MINISWHITE
                                              : PHOTOMETRIC_MINISBLACK),
           {}};
    p.pixels.resize(p.row_bytes() * height);
    uint32_t s = 12345u + static_cast<uint32_t>(seed);
    // Blocks of 37 bytes go in turns of three: bytes 0 to 36 hold one repeated value, 37 to 110
    // are noise, 111 to 147 repeat again. The blocks are counted over the whole page, not from the
    // start of a row.
    for (std::size_t i = 0; i < p.pixels.size(); ++i) {
        // Runs and noise, so that every coder has repeats and literals to deal with.
        if ((i / 37) % 3 == 0) {
            p.pixels[i] = static_cast<uint8_t>(seed * 17);
        } else {
            // The generator relies on unsigned arithmetic wrapping at 2^32. The byte is taken from
            // bits 16 to 23 because the lowest bits of such a generator repeat quickly.
            s = s * 1103515245u + 12345u;
            p.pixels[i] = static_cast<uint8_t>(s >> 16);
        }
    }
    // For a width of 61, 61 % 8 = 5 and the mask is 0xFF << 3, or 0xF8, which keeps the five bits
    // in use. Fax coders store pixels and no padding, so noise left there would break the exact
    // comparison.
    if (bits == 1 && width % 8 != 0) // padding bits of each row are not image data
        for (uint32_t y = 0; y < height; ++y)
            p.pixels[(y + 1) * p.row_bytes() - 1] &= static_cast<uint8_t>(0xFF << (8 - width % 8));
    return p;
}

// One file to write and read back. A predictor or fill order of 0 means that the tag is not
// written, and group3_options is used just for COMPRESSION_CCITTFAX3, so other cases can leave it
// at its default.
struct Case {
    // In a libtiff mode string l and b select the byte order, so "wb" asks for a big-endian file
    // and has nothing to do with binary mode.
    const char* mode; // "wl" or "wb"
    uint16_t compression;
    uint16_t predictor;
    uint16_t fill_order;
    uint32_t rows_per_strip;
    std::vector<Page> pages;
    const char* why;
    uint32_t group3_options = 0;
};

// The process id keeps test programs that run at the same time apart. Within one process the
// caller has to pick a name that is not in use.
std::string temp_file(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("tiffread_" + std::to_string(::getpid()) + "_" + name))
        .string();
}

// This has to return void, because the ASSERT macros leave the function with a plain return.
void write_with_libtiff(const std::string& path, const Case& c) {
    TIFF* tif = TIFFOpen(path.c_str(), c.mode);
    ASSERT_NE(tif, nullptr);
    for (std::size_t n = 0; n < c.pages.size(); ++n) {
        const Page& p = c.pages[n];
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p.bits);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, p.samples);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, p.photometric);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // The compression has to be set before the predictor and the Group 3 options: libtiff
        // knows those tags only once their codec has been chosen.
        TIFFSetField(tif, TIFFTAG_COMPRESSION, c.compression);
        if (c.predictor != 0)
            TIFFSetField(tif, TIFFTAG_PREDICTOR, c.predictor);
        if (c.compression == COMPRESSION_CCITTFAX3)
            TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, c.group3_options);
        // With fill order 2 libtiff reverses the bits as it writes. The pixels handed in stay in
        // the usual order, high bit first, and so do those expected back.
        if (c.fill_order != 0)
            TIFFSetField(tif, TIFFTAG_FILLORDER, c.fill_order);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, c.rows_per_strip);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 200.0);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 200.0);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(n),
                     static_cast<uint16_t>(c.pages.size()));
        // Rows go to libtiff through a copy, because encoding a scanline may change the buffer in
        // place, as the differencing of Predictor 2 does. The page itself has to stay as it is for
        // the comparison.
        std::vector<uint8_t> row(p.row_bytes());
        for (uint32_t y = 0; y < p.height; ++y) {
            std::copy(p.pixels.begin() + std::ptrdiff_t(y * row.size()),
                      p.pixels.begin() + std::ptrdiff_t((y + 1) * row.size()), row.begin());
            ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, 0), 1);
        }
        // This finishes the page and starts an empty directory, so the tags above do not carry
        // over and are set again for the next page.
        ASSERT_EQ(TIFFWriteDirectory(tif), 1);
    }
    TIFFClose(tif);
}

std::vector<Case> cases() {
    // Three formats and sizes in one file expose a reader that carries something over from the
    // page before. The heights do not divide evenly into the strips either: 23 rows in strips of 5
    // make four full strips and one of 3.
    const std::vector<Page> mixed = {make_page(61, 23, 1, 1, 1), make_page(33, 17, 8, 1, 2),
                                     make_page(19, 11, 8, 3, 3)};
    std::vector<Case> list;
    for (const char* mode : {"wl", "wb"}) {
        list.push_back({mode, COMPRESSION_NONE, 0, 0, 5, mixed, "uncompressed strips"});
        list.push_back({mode, COMPRESSION_PACKBITS, 0, 0, 4, mixed, "PackBits strips"});
        list.push_back({mode, COMPRESSION_LZW, 0, 0, 6, mixed, "LZW strips"});
        // These cases have pages of their own, without the bilevel one, because libtiff's
        // Predictor 2 does not work on 1-bit samples.
        list.push_back({mode,
                        COMPRESSION_LZW,
                        2,
                        0,
                        7,
                        {make_page(33, 17, 8, 1, 4), make_page(19, 11, 8, 3, 5)},
                        "LZW with Predictor 2"});
        list.push_back(
            {mode, COMPRESSION_NONE, 0, FILLORDER_LSB2MSB, 8, {make_page(61, 23, 1, 1, 6)}, "fill order 2"});
        // 400 rows a strip exceed the height of 200, so all 300 x 200 x 3 = 180000 bytes share one
        // strip. That is enough for the codes to grow from 9 to 12 bits and for the table to fill
        // up and start afresh.
        list.push_back({mode,
                        COMPRESSION_LZW,
                        0,
                        0,
                        400,
                        {make_page(300, 200, 8, 3, 7)},
                        "one large LZW strip passes every code width"});
        // A width of 61 ends inside a byte, while 200 fills its last byte exactly.
        const std::vector<Page> bilevel = {make_page(61, 23, 1, 1, 8), make_page(200, 40, 1, 1, 9)};
        list.push_back({mode, COMPRESSION_CCITTFAX4, 0, 0, 9, bilevel, "T.6 strips"});
        list.push_back({mode, COMPRESSION_CCITTFAX3, 0, 0, 9, bilevel, "T.4 one-dimensional strips", 0});
        // Two-dimensional coding describes some rows by their difference from the row above, and
        // fill bits pad the data so that end-of-line codes finish on a byte boundary.
        list.push_back({mode, COMPRESSION_CCITTFAX3, 0, 0, 9, bilevel,
                        "T.4 two-dimensional strips with fill bits",
                        GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS});
        list.push_back({mode, COMPRESSION_CCITTRLE, 0, 0, 9, bilevel, "CCITT RLE strips"});
    }
    return list;
}

TEST(RstReadTIFFOracleTest, PagesWrittenByLibtiffReadBackExactly) {
    int index = 0;
    for (const Case& c : cases()) {
        SCOPED_TRACE(std::string(c.why) + " " + c.mode);
        const std::string path = temp_file(std::to_string(index++) + ".tif");
        write_with_libtiff(path, c);
        {
            // The storage and the headers live in this block, so they are gone before the file is
            // removed.
            FileInputStorage storage(path);
            RstPrivateHeaderPtr<RstReadTIFFHeader> chain(
                RstReadTIFF::private_header(&storage, RstReadTIFF::kReadFlags));
            ASSERT_NE(chain, nullptr);
            // chain holds the headers; page merely moves along the links and must not outlive it.
            RstReadTIFFFXHeader* page = chain.get();
            for (std::size_t n = 0; n < c.pages.size(); ++n) {
                SCOPED_TRACE("page " + std::to_string(n + 1));
                ASSERT_NE(page, nullptr);
                const Page& expected = c.pages[n];
                // The false asks for packed pixels. CcittPageKeptAsRunLengthLines shows what true
                // does to a fax page.
                RstRead* reader = RstReadTIFF::create(&storage, page, false);
                ASSERT_NE(reader, nullptr);
                const RstHeader h(reader);
                EXPECT_EQ(h.width, int32_t(expected.width));
                EXPECT_EQ(h.height, int32_t(expected.height));
                EXPECT_EQ(h.bits_per_sample, expected.bits);
                EXPECT_EQ(h.samples_per_pixel, expected.samples);
                EXPECT_EQ(h.coding, RstHeader::CODING_RAW);
                // Colour types are compared by address, so the reader has to hand out the shared
                // instance and not an equal copy. The 1-bit pages were written white-is-zero,
                // hence the reversed gray.
                const RstColorType* want =
                    expected.samples == 3 ? static_cast<const RstColorType*>(RstRGBColorType::instance())
                    : expected.bits == 1
                        ? static_cast<const RstColorType*>(RstGrayReverseColorType::instance())
                        : RstGrayColorType::instance();
                EXPECT_EQ(h.color_type, want);
                int lines = 0;
                EXPECT_EQ(tifftest::read_all(reader, &lines), expected.pixels);
                EXPECT_EQ(lines, int(expected.height));
                reader->release();
                page = page->next_page_header();
            }
            EXPECT_EQ(page, nullptr) << "no more pages than written";
        }
        std::filesystem::remove(path);
    }
}

TEST(RstReadTIFFOracleTest, LZWStripsAreDecodedByTheReaderTheFormatsHandIn) {
    // The TIFF reader holds no LZW decoder of its own: without the one the format readers install, an LZW
    // page is refused with -50 (not read as garbage); with it, the page reads back.
    Case c{"wl", COMPRESSION_LZW, 0, 0, 4, {make_page(24, 10, 8, 1, 5)}, ""};
    const std::string path = temp_file("lzwfactory.tif");
    write_with_libtiff(path, c);
    {
        FileInputStorage storage(path);
        RstPrivateHeaderPtr<RstReadTIFFHeader> page(
            RstReadTIFF::private_header(&storage, RstReadTIFF::kReadFlags));
        ASSERT_NE(page, nullptr);
        // The factory is static state: without it LZW pages fail in the whole program, not just
        // for this storage, until it is installed again below.
        RstReadAndDecodeCodeTiles::set_lzw_reader_factory(nullptr);
        {
            tifftest::StatusLog log;
            RstRead* reader = RstReadTIFF::create(&storage, page.get(), false);
            // Two outcomes count as a refusal: no reader at all, or a reader that delivers no
            // pixels. Either way the report has to be in the log.
            if (reader != nullptr) {
                EXPECT_TRUE(tifftest::read_all(reader).empty());
                reader->release();
            }
            EXPECT_TRUE(log.has(NOT_IMPLEMENTED, "RstReadAndDecodeCodeTiles::next_link()"));
        }
        // Besides serving the second half of this test, this puts back the decoder that the other
        // LZW tests need.
        RstReadLZW23::install_in_tiff_reader();
        RstRead* reader = RstReadTIFF::create(&storage, page.get(), false);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(tifftest::read_all(reader), c.pages[0].pixels);
        reader->release();
    }
    std::filesystem::remove(path);
}

// RGB + alpha pages as ImageMagick writes them (ExtraSamples 2, unassociated alpha): the colour composited
// on white, exactly.
TEST(RstReadTIFFOracleTest, RgbAlphaPagesFromImageMagickReadAsTheirColourOnWhite) {
    constexpr int kWidth = 40, kHeight = 12;
    // The standard fixes the output of mt19937 for a given seed, so the image is the same on every
    // run and platform.
    std::mt19937 rng(7);
    std::vector<uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
    // Where i % 4 is 3 the byte is an alpha. It is set to 255 if i is also a multiple of 3, as at
    // 3, 15 and 27, which makes every third pixel opaque; the other bytes come from the generator.
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = static_cast<uint8_t>(i % 4 == 3 && i % 3 == 0 ? 255 : rng() & 0xFF);
    std::vector<uint8_t> expected;
    // Blends with white by the alpha and rounds to the nearest value, which is what the 127 is
    // for. A colour of 100 with alpha 128 gives (12800 + 32385 + 127) / 255 = 177. Alpha 255
    // leaves the colour as it is, and alpha 0 gives 255.
    for (size_t i = 0; i < rgba.size(); i += 4)
        for (int s = 0; s < 3; ++s)
            expected.push_back(
                static_cast<uint8_t>((rgba[i + s] * rgba[i + 3] + 255 * (255 - rgba[i + 3]) + 127) / 255));
    const std::string pam = temp_file("rgba.pam");
    {
        // PAM is a short text header followed by the raw samples, so an image with alpha can be
        // written here without an image library.
        std::FILE* f = std::fopen(pam.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", kWidth,
                     kHeight);
        std::fwrite(rgba.data(), 1, rgba.size(), f);
        std::fclose(f);
    }
    for (const char* compress : {"none", "lzw"}) {
        SCOPED_TRACE(compress);
        const std::string tif = temp_file(std::string("rgba_") + compress + ".tif");
        // The test needs ImageMagick's convert on the path. A missing program or a failed
        // conversion gives a nonzero result, which ends the test at the next check.
        const std::string command =
            "convert '" + pam + "' -alpha on -compress " + compress + " '" + tif + "' 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        {
            FileInputStorage storage(tif);
            RstPrivateHeaderPtr<RstReadTIFFHeader> page(
                RstReadTIFF::private_header(&storage, RstReadTIFF::kReadFlags));
            ASSERT_NE(page, nullptr);
            // The expected colours hold for unassociated alpha, where the stored colour has not
            // been multiplied by it. Another value here would make the comparison below
            // meaningless, so the test stops.
            ASSERT_EQ(page->extra_samples, (std::vector<uint16_t>{2}));
            RstRead* reader = RstReadTIFF::create(&storage, page.get(), false);
            ASSERT_NE(reader, nullptr);
            // Four samples are stored but three are delivered, as the alpha is used up by the
            // compositing.
            EXPECT_EQ(RstHeader(reader).samples_per_pixel, 3);
            EXPECT_EQ(tifftest::read_all(reader), expected);
            reader->release();
        }
        std::filesystem::remove(tif);
    }
    std::filesystem::remove(pam);
}

TEST(RstReadTIFFOracleTest, SinglePageByNumberAndPastTheEnd) {
    // The pages differ by one pixel in width and height, so a width of 21 shows that the second
    // one was read.
    Case c{"wb", COMPRESSION_PACKBITS, 0, 0, 3, {make_page(20, 9, 8, 1, 1), make_page(21, 10, 8, 1, 2)}, ""};
    const std::string path = temp_file("bynumber.tif");
    write_with_libtiff(path, c);
    {
        FileInputStorage storage(path);
        // Pages are numbered from 1, so 2 is the last page of this file and 3 the first number
        // past its end.
        RstPrivateHeaderPtr<RstReadTIFFHeader> second(
            RstReadTIFF::private_header(&storage, 2u, RstReadTIFF::kReadFlags));
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->image_width, 21u);
        EXPECT_EQ(second->next_page_header(), nullptr);
        RstRead* reader = RstReadTIFF::create(&storage, second.get(), false);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(tifftest::read_all(reader), c.pages[1].pixels);
        reader->release();

        // The log starts here so that its being empty speaks for the lookup of page 3.
        tifftest::StatusLog log;
        EXPECT_EQ(RstReadTIFF::private_header(&storage, 3u, RstReadTIFF::kReadFlags), nullptr);
        EXPECT_TRUE(log.all().empty()) << "a page past the end is refused silently";
    }
    std::filesystem::remove(path);
}

TEST(RstReadTIFFOracleTest, ReaderWithoutHeaderReadsTheFirstPage) {
    Case c{"wl", COMPRESSION_LZW, 2, 0, 4, {make_page(30, 12, 8, 3, 9), make_page(5, 5, 8, 1, 1)}, ""};
    const std::string path = temp_file("noheader.tif");
    write_with_libtiff(path, c);
    {
        FileInputStorage storage(path);
        // With a null header the reader has to find and read the first page's directory by itself.
        RstRead* reader = RstReadTIFF::create(&storage, nullptr, false);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(tifftest::read_all(reader), c.pages[0].pixels);
        // read_all() has taken the reader to its end. LZW and Predictor 2 both build on earlier
        // data, so reset() has to restart the decoding and not just the row count. A row is 30
        // pixels of 3 bytes, which is the 90 that read() returns.
        reader->reset();
        std::vector<uint8_t> line(static_cast<std::size_t>(reader->line_bytes()));
        ASSERT_EQ(reader->read(line.data()), 90);
        EXPECT_TRUE(std::equal(line.begin(), line.end(), c.pages[0].pixels.begin())) << "reset starts again";
        reader->release();
    }
    std::filesystem::remove(path);
}

TEST(RstReadTIFFOracleTest, CcittPageKeptAsRunLengthLines) {
    Case c{"wl", COMPRESSION_CCITTFAX4, 0, 0, 8, {make_page(61, 23, 1, 1, 8)}, "T.6"};
    const std::string path = temp_file("keep.tif");
    write_with_libtiff(path, c);
    {
        FileInputStorage storage(path);
        RstPrivateHeaderPtr<RstReadTIFFHeader> header(
            RstReadTIFF::private_header(&storage, RstReadTIFF::kReadFlags));
        ASSERT_NE(header, nullptr);
        // With true a fax page stays in run-length form. Those lines are not packed pixels, so
        // their number is checked and not their contents.
        RstRead* kept = RstReadTIFF::create(&storage, header.get(), true);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(RstHeader(kept).coding, RstHeader::CODING_RLE_BILEVEL);
        int lines = 0;
        tifftest::read_all(kept, &lines);
        EXPECT_EQ(lines, 23);
        kept->release();
        // The same header serves a second reader after the first is released, so creating and
        // reading one must not use the header up.
        RstRead* packed = RstReadTIFF::create(&storage, header.get(), false);
        ASSERT_NE(packed, nullptr);
        EXPECT_EQ(RstHeader(packed).coding, RstHeader::CODING_RAW);
        EXPECT_EQ(tifftest::read_all(packed), c.pages[0].pixels);
        packed->release();
    }
    std::filesystem::remove(path);
}

TEST(RstReadTIFFOracleTest, DamagedLibtiffFilesNeverCrashOrHang) {
    const std::vector<Case> sources = {
        {"wl", COMPRESSION_LZW, 2, 0, 6, {make_page(33, 17, 8, 1, 2), make_page(19, 11, 8, 3, 3)}, "LZW"},
        {"wb", COMPRESSION_CCITTFAX4, 0, 0, 9, {make_page(61, 23, 1, 1, 8)}, "T.6"},
        {"wl", COMPRESSION_CCITTFAX3, 0, 0, 9, {make_page(61, 23, 1, 1, 8)}, "T.4 2-D", GROUP3OPT_2DENCODING},
    };
    int index = 0;
    for (const Case& c : sources) {
        SCOPED_TRACE(c.why);
        const std::string path = temp_file("damaged" + std::to_string(index++) + ".tif");
        write_with_libtiff(path, c);
        std::vector<uint8_t> good;
        {
            FileInputStorage file(path);
            // The file is just a source of bytes: it is read once and removed, and the damaged
            // copies live in memory.
            good.resize(static_cast<std::size_t>(file.size()));
            file.read(good.data(), file.size());
        }
        std::filesystem::remove(path);
        // The seed starts at 7 for each source, so a given run does the same damage each time,
        // whatever the other sources do. The shift drops the low bits, which repeat quickly in
        // this kind of generator.
        uint32_t seed = 7;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        for (int run = 0; run < 300; ++run) {
            std::vector<uint8_t> bytes = good;
            // Three bytes behind the 8-byte file header are overwritten. The byte order and the
            // offset of the first directory stay valid, so the runs get past the first check and
            // the damage lands in directories and strip data.
            for (int k = 0; k < 3; ++k)
                bytes[8 + next() % (bytes.size() - 8)] = static_cast<uint8_t>(next());
            tifftest::StatusLog log;
            // A null chain, a page without a reader, a short read and a thrown RstStatus are all
            // acceptable ends. An exception of another type is not caught and fails the test.
            try {
                ByteArrayInputStorage storage(bytes.data(), static_cast<int32_t>(bytes.size()));
                RstPrivateHeaderPtr<RstReadTIFFHeader> chain(
                    RstReadTIFF::private_header(&storage, RstReadTIFF::kReadFlags));
                for (RstReadTIFFFXHeader* page = chain.get(); page != nullptr;
                     page = page->next_page_header()) {
                    RstRead* reader = RstReadTIFF::create(&storage, page, false);
                    if (reader == nullptr)
                        continue;
                    int lines = 0;
                    tifftest::read_all(reader, &lines);
                    // The damage may have changed the height, so the limit is the height this
                    // reader reports and not that of the source page.
                    EXPECT_LE(lines, RstHeader(reader).height);
                    reader->release();
                }
            } catch (const RstStatus& s) {
                EXPECT_LE(s.status(), 0);
            }
        }
    }
}

TEST(RstReadTIFFOracleTest, JpegStripsWithSharedTablesDecodeCloseToTheOriginal) {
    struct Row {
        uint16_t samples;
        uint16_t photometric;
        const char* why;
    };
    const Row rows[] = {
        {1, PHOTOMETRIC_MINISBLACK, "gray"},
        {3, PHOTOMETRIC_RGB, "RGB stored as RGB components"},
        {3, PHOTOMETRIC_YCBCR, "RGB stored as YCbCr, converted by the writer"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        Page p{64, 48, 8, r.samples, r.photometric, {}};
        p.pixels.resize(64 * 48 * r.samples);
        // A smooth gradient whose largest value is 20 + 63 + 47 + 60 = 190, well below 256. The
        // samples of a pixel differ by 30, so swapped components would exceed the tolerance below.
        for (uint32_t y = 0; y < 48; ++y)
            for (uint32_t x = 0; x < 64; ++x)
                for (uint32_t c = 0; c < r.samples; ++c)
                    p.pixels[(y * 64 + x) * r.samples + c] = static_cast<uint8_t>(
                        20 + x + y + 30 * c); // no wrap: chroma subsampling blurs sharp edges
        const std::string path = temp_file("jpeg.tif");
        {
            TIFF* tif = TIFFOpen(path.c_str(), "w");
            ASSERT_NE(tif, nullptr);
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, r.samples);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, r.photometric);
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
            TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 95);
            // This setting is not stored in the file. It tells libtiff that the rows come in as
            // RGB, and the codec then converts them to YCbCr.
            if (r.photometric == PHOTOMETRIC_YCBCR)
                TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
            // The 48 rows make three strips. Libtiff halves the chroma of YCbCr in both directions
            // by default, which makes a row of JPEG blocks 16 lines high, and the strip height has
            // to be a multiple of that.
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
            TIFFSetField(tif, TIFFTAG_XRESOLUTION, 200.0);
            TIFFSetField(tif, TIFFTAG_YRESOLUTION, 200.0);
            for (uint32_t y = 0; y < p.height; ++y)
                ASSERT_EQ(TIFFWriteScanline(tif, p.pixels.data() + y * 64 * r.samples, y, 0), 1);
            TIFFClose(tif);
        }
        {
            FileInputStorage storage(path);
            RstPrivateHeaderPtr<RstReadTIFFHeader> header(
                RstReadTIFF::private_header(&storage, RstReadTIFF::kReadFlags));
            ASSERT_NE(header, nullptr);
            EXPECT_TRUE(header->jpeg_table_set) << "the JPEGTables tag gives the strips their tables";
            RstRead* reader = RstReadTIFF::create(&storage, header.get(), false);
            ASSERT_NE(reader, nullptr);
            const RstColorType* delivered = RstHeader(reader).color_type;
            ASSERT_NE(delivered, nullptr);
            EXPECT_EQ(delivered->is_ycbcr(), r.photometric == PHOTOMETRIC_YCBCR);
            int lines = 0;
            const std::vector<uint8_t> out = tifftest::read_all(reader, &lines);
            reader->release();
            EXPECT_EQ(lines, 48);
            ASSERT_EQ(out.size(), p.pixels.size());
            std::vector<uint8_t> expected = p.pixels;
            if (r.photometric == PHOTOMETRIC_YCBCR) {
                // The page is delivered as YCbCr, as its header says; compare with the JFIF transform of the
                // input.
                for (std::size_t i = 0; i + 2 < expected.size(); i += 3) {
                    // The first pixel is (20, 50, 80): Y is 44.45 and becomes 44, Cb is 148.06 and
                    // becomes 148, Cr is 110.56 and becomes 111.
                    const double R = p.pixels[i], G = p.pixels[i + 1], B = p.pixels[i + 2];
                    expected[i] = static_cast<uint8_t>(std::lround(0.299 * R + 0.587 * G + 0.114 * B));
                    expected[i + 1] =
                        static_cast<uint8_t>(std::lround(128 - 0.168736 * R - 0.331264 * G + 0.5 * B));
                    expected[i + 2] =
                        static_cast<uint8_t>(std::lround(128 + 0.5 * R - 0.418688 * G - 0.081312 * B));
                }
            }
            // The sizes were found equal above, so one index serves both arrays. The largest
            // single difference counts and not the average, so one wrong block is enough to fail.
            int worst = 0;
            for (std::size_t i = 0; i < out.size(); ++i)
                worst = std::max(worst, std::abs(int(out[i]) - int(expected[i])));
            EXPECT_LE(worst, 8) << "lossy, but close";
        }
        std::filesystem::remove(path);
    }
}

} // namespace

namespace {

// The result is empty both for an empty file and for one that cannot be opened; the JBIG test
// treats either as a failure.
std::vector<uint8_t> file_bytes(const std::string& path) {
    std::vector<uint8_t> all;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return all;
    // This has to be an int: fgetc() returns EOF as a value outside the range of a byte, and in a
    // char a data byte of 0xFF could be taken for the end.
    int c;
    while ((c = std::fgetc(f)) != EOF)
        all.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return all;
}

/// jbigkit's T.85 coder over rows [first, first + rows) of a 1-bit page (1 = black).
std::vector<uint8_t> jbig85_of(const Page& p, uint32_t first, uint32_t rows) {
    const std::string pbm = temp_file("strip.pbm");
    const std::string jbg = temp_file("strip.jbg");
    FILE* f = std::fopen(pbm.c_str(), "wb");
    if (f == nullptr)
        return {};
    // P4 is the raw PBM format, with rows packed from the high bit, padded to whole bytes, and 1
    // for black. A bilevel Page stores its rows the same way, so they are written without
    // conversion.
    std::fprintf(f, "P4\n%u %u\n", p.width, rows);
    // A row of 203 pixels takes 26 bytes, so the second strip, which begins at row 48, starts at
    // byte 1248.
    std::fwrite(p.pixels.data() + first * p.row_bytes(), 1, rows * p.row_bytes(), f);
    std::fclose(f);
    std::vector<uint8_t> code;
    // If the program is missing or fails, code stays empty and the temporary files are still
    // removed.
    if (std::system(("pbmtojbg85 '" + pbm + "' '" + jbg + "'").c_str()) == 0)
        code = file_bytes(jbg);
    std::filesystem::remove(pbm);
    std::filesystem::remove(jbg);
    return code;
}

} // namespace

// T.85 strips made by jbigkit, wrapped as Compression 9 (one BIE a strip), decode to the source bitmap.
TEST(RstReadTIFFOracleTest, JbigStripsFromJbigkitDecodeToTheSourceBitmap) {
    const Page page = make_page(203, 70, 1, 1, 4);
    const uint32_t rowsPerStrip = 48; // two strips: 48 rows and the remaining 22
    const std::vector<uint8_t> first = jbig85_of(page, 0, rowsPerStrip);
    // A separate run of the coder gives this strip its own header and a fresh coder state, because
    // strips have to decode independently of each other.
    const std::vector<uint8_t> second = jbig85_of(page, rowsPerStrip, page.height - rowsPerStrip);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    tifftest::TiffBuilder b;
    const uint32_t at0 = b.data(first);
    const uint32_t at1 = b.data(second);
    // The byte count of 0 is a placeholder. page() describes one uncompressed strip, and the calls
    // below replace its compression, offsets, rows per strip and byte counts with those of the two
    // JBIG strips.
    const std::size_t i = b.page(page.width, page.height, 1, 1, PHOTOMETRIC_MINISWHITE, at0, 0);
    b.shorts(i, 259, {9});
    b.longs(i, 273, {at0, at1});
    b.longs(i, 278, {rowsPerStrip});
    b.longs(i, 279, {static_cast<uint32_t>(first.size()), static_cast<uint32_t>(second.size())});
    const std::vector<uint8_t> file = b.build();
    ByteArrayInputStorage storage(file.data(), static_cast<int32_t>(file.size()));
    RstRead* reader = RstReadTIFF::create(&storage, nullptr, false);
    ASSERT_NE(reader, nullptr);
    const RstHeader h(reader);
    EXPECT_EQ(h.width, 203);
    EXPECT_EQ(h.height, 70);
    // The comparison covers the padding as well: 203 % 8 = 3, so the low five bits of each row's
    // last byte have to come back as the zeros that make_page() put there.
    EXPECT_EQ(tifftest::read_all(reader), page.pixels);
    reader->release();
}
