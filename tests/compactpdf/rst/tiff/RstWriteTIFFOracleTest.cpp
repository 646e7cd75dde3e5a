// Files written by the TIFF writers, checked by libtiff's tools and read back by libtiff pixel by pixel.
#include "compactpdf/rst/bilevel/RstEncodeJBIGT85Option.h"
#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstLABColorType.h"
#include "compactpdf/rst/colour/RstTransformColorTo.h"
#include "compactpdf/rst/framework/FileOutputStorage.h"
#include "compactpdf/rst/framework/RstColormap.h"
#include "compactpdf/rst/framework/RstReadRawFromByteArray.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/jpeg/RstJPEGOption.h"
#include "compactpdf/rst/tiff/RstWriteTIFF.h"
#include "compactpdf/rst/tiff/RstWriteTIFFMultiPageManager.h"
#include "compactpdf/rst/tiff/RstWriteTIFFOption.h"
#include "tests/compactpdf/rst/tiff/TiffTestSupport.h"

#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

// Builds synthetic page bitmaps, encodes them into a temporary file and compares what an
// independent decoder returns with the bitmaps it started from. A Page is the source for both
// sides: header_of and write_file feed it to the writer, while expected_rows turns the same bytes
// into what the decoder should deliver. The first test runs a table of Case entries in both byte
// orders, and the second extracts JBIG strips and hands them to an external decoder. The order
// within a run is fixed: the file is written and closed first, then inspected by command-line
// tools, then read in page order, and removed last. The Kind of a page settles its sample layout,
// its colour header and, for YCbCrFromRgb, a colour conversion before writing.
enum class Kind { Bilevel, BilevelGray, Gray, Gray4, Palette, Rgb, Lab, YCbCrFromRgb };

// One source image. The three size helpers derive everything from kind and width, so pixels must
// hold exactly row_bytes() * height bytes for the writer and the comparisons to agree.
struct Page {
    Kind kind;
    uint32_t width;
    uint32_t height;
    std::vector<uint8_t> pixels; // packed rows as given to the writer (RGB for YCbCrFromRgb)
    // Palette pages count as 8 bits because each pixel is an index into a 256-entry table.
    int bits() const {
        return kind == Kind::Bilevel || kind == Kind::BilevelGray ? 1 : kind == Kind::Gray4 ? 4 : 8;
    }
    int samples() const {
        return kind == Kind::Rgb || kind == Kind::Lab || kind == Kind::YCbCrFromRgb ? 3 : 1;
    }
    // Rounds each row up to a whole byte. A 61-pixel bilevel row gives (61 + 7) / 8 = 8 bytes, and
    // a 19-pixel 4-bit row gives (76 + 7) / 8 = 10 bytes with the last half byte unused.
    std::size_t row_bytes() const { return (std::size_t(width) * samples() * bits() + 7) / 8; }
};

/// Smooth shapes with a few hard edges: long runs for the run-length coders, gentle gradients for JPEG.
Page make_page(Kind kind, uint32_t width, uint32_t height, int seed) {
    Page p{kind, width, height, {}};
    // The zero fill matters: 1-bit and 4-bit samples are only ORed in below, and the padding at
    // the end of a row has to stay 0 because the comparisons cover whole bytes.
    p.pixels.assign(p.row_bytes() * height, 0);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = p.pixels.data() + y * p.row_bytes();
        for (uint32_t x = 0; x < width; ++x) {
            // The first term draws blocks 7 pixels wide and 5 rows high, of which every third is
            // ink, shifted by the seed. The second term scatters isolated pixels, for example at x
            // = 1, y = 1 where x * y is 1, so that very short runs occur too.
            const bool ink = ((x / 7 + y / 5 + static_cast<uint32_t>(seed)) % 3 == 0) || (x * y) % 97 == 1;
            switch (p.bits()) {
            case 1:
                if (ink)
                    row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
                break;
            case 4:
                // The left pixel of a pair goes into the high half of the byte. The value climbs
                // by one every three pixels and starts over after 15.
                row[x / 2] |= static_cast<uint8_t>(((x + y + seed) / 3 % 16) << (x % 2 == 0 ? 4 : 0));
                break;
            default:
                for (int s = 0; s < p.samples(); ++s) {
                    // Lossy pages get gradients without wrap-around edges (chroma is subsampled 2 x 2).
                    const uint32_t v = kind == Kind::YCbCrFromRgb ? 20 + x * (1 + s) + y * (3 - s)
                                                                  : x * (2 + s) + y * (3 - s) + seed * 40;
                    // Samples are interleaved by pixel, and the mask makes values above 255 wrap,
                    // which gives the exact-comparison pages some hard edges. The seed plays no
                    // part for YCbCrFromRgb pages, so those differ only by their size.
                    row[x * p.samples() + s] = static_cast<uint8_t>(v & 0xFF);
                }
            }
        }
    }
    return p;
}

// Describes the page to the raw reader. The two bilevel kinds have identical bits and differ only
// in polarity: gray_reverse for Bilevel, where 1 is black, and gray for BilevelGray, where 1 is
// white.
RstHeader header_of(const Page& p) {
    RstHeader h;
    h.width = static_cast<int32_t>(p.width);
    h.height = static_cast<int32_t>(p.height);
    h.bits_per_sample = p.bits();
    h.samples_per_pixel = p.samples();
    switch (p.kind) {
    case Kind::Bilevel:
        h.color_type = RstColorType::gray_reverse();
        break;
    case Kind::BilevelGray:
    case Kind::Gray:
    case Kind::Gray4:
        h.color_type = RstColorType::gray();
        break;
    case Kind::Palette: {
        std::vector<uint8_t> table(256 * 3);
        for (int i = 0; i < 256; ++i) {
            // The three channels run differently (up, down, and in steps of 7 that wrap, so entry
            // 37 gets 259 - 256 = 3), which makes every entry distinct and a swapped channel
            // visible in the table.
            table[i * 3] = static_cast<uint8_t>(i);
            table[i * 3 + 1] = static_cast<uint8_t>(255 - i);
            table[i * 3 + 2] = static_cast<uint8_t>(i * 7);
        }
        h.colormap = RstCountedHandle<RstColormap>(new RstColormap(8, 3, 256, table.data()));
        // The colour type is that of the palette entries, not of the stored samples:
        // samples_per_pixel stays 1.
        h.color_type = RstColorType::rgb();
        break;
    }
    case Kind::Rgb:
    case Kind::YCbCrFromRgb:
        h.color_type = RstColorType::rgb();
        break;
    case Kind::Lab:
        h.color_type = RstLABColorType::instance();
        break;
    }
    return h;
}

// The process id keeps test processes that run at the same time apart. Within one process the same
// name gives the same path, so a file must be finished with before its name is used again.
std::string temp_file(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("tiffwrite_" + std::to_string(::getpid()) + "_" + name))
        .string();
}

/// Runs a command; answers its exit status and everything it printed.
int run(const std::string& command, std::string& output) {
    output.clear();
    // Standard error is merged into the pipe, since the tools print their warnings there and the
    // callers search the text for them.
    FILE* f = ::popen((command + " 2>&1").c_str(), "r");
    if (f == nullptr)
        return -1;
    std::array<char, 512> buf{};
    while (std::fgets(buf.data(), static_cast<int>(buf.size()), f) != nullptr)
        output += buf.data();
    // pclose answers a wait status rather than the plain exit code, so callers compare it with 0
    // only. A tool that is not installed also ends up non-zero, through the shell.
    return ::pclose(f);
}

/// Writes pages into one file through one manager, each with the option that make_option gives.
void write_file(const std::string& path, const std::vector<Page>& pages, int32_t byteOrder,
                const std::function<RstWriteTIFFOption(const Page&)>& make_option) {
    FileOutputStorage out(path);
    // The second argument is 1 for a lone page and 0 when several pages follow each other.
    RstWriteTIFFMultiPageManager* manager =
        RstWriteTIFFMultiPageManager::create(&out, pages.size() == 1 ? 1u : 0u, byteOrder);
    // A failed ASSERT leaves only this function. The caller carries on with whatever is on disk,
    // and the checks that follow then report failures as well.
    ASSERT_NE(manager, nullptr);
    for (const Page& p : pages) {
        RstRead* reader = RstReadRawFromByteArray::create(p.pixels.data(), header_of(p),
                                                          static_cast<uint32_t>(p.row_bytes()), false, false);
        ASSERT_NE(reader, nullptr);
        // The page keeps its RGB bytes while the writer sees YCbCr. If the cast does not succeed,
        // reader becomes null and the next assertion stops the page.
        if (p.kind == Kind::YCbCrFromRgb)
            reader = dynamic_cast<RstRead*>(RstTransformColorTo::create(reader, RstColorType::ycbcr()));
        ASSERT_NE(reader, nullptr);
        // Kept in a named variable because the writer is given its address; it stays alive until
        // the page is written and the writer released.
        const RstWriteTIFFOption option = make_option(p);
        RstWrite* writer = RstWriteTIFF::create(reader, manager, &option);
        ASSERT_NE(writer, nullptr);
        // Each call does a part of the work, and the loop ends when write() answers false. That
        // alone does not tell success from failure, so the status is checked afterwards.
        while (writer->write()) {
        }
        EXPECT_EQ(writer->status(), 1);
        writer->release();
    }
    // Finishing comes after the last page and before the manager is destroyed, and the storage is
    // closed last so that the tools find a complete file.
    EXPECT_EQ(manager->finish(), 1);
    manager->destroy();
    out.close();
}

/// Output lines that name old-style JPEG as such: libtiff prints one for every Compression 6 file it opens,
/// and tiffcp cannot re-encode a subsampled one. Anything else is a finding.
std::string without_old_jpeg_notes(const std::string& text) {
    std::string kept;
    std::size_t at = 0;
    while (at < text.size()) {
        // For a last line without a newline, find answers npos and the minimum brings it back to
        // the text size. With "ab", end is 2 and at becomes 3, which ends the loop.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        if (line.find("old-style JPEG compression mode") == std::string::npos)
            kept += line + "\n";
        at = end + 1;
    }
    return kept;
}

/// libtiff's own tools take the file without a word.
void expect_tools_accept(const std::string& path, bool oldJpeg) {
    std::string text;
    // With -D tiffinfo also reads and decompresses the image data, so damaged strips show up here
    // and not only bad tags.
    EXPECT_EQ(run("tiffinfo -D '" + path + "'", text), 0) << text;
    if (oldJpeg)
        text = without_old_jpeg_notes(text);
    EXPECT_EQ(text.find("Warning"), std::string::npos) << text;
    EXPECT_EQ(text.find("Error"), std::string::npos) << text;
    if (oldJpeg)
        return;
    const std::string copy = path + ".copy.tif";
    EXPECT_EQ(run("tiffcp '" + path + "' '" + copy + "'", text), 0) << text;
    // tiffcp decodes and rewrites each page and prints nothing when content, so any output counts
    // as a failure.
    EXPECT_TRUE(text.empty()) << text;
    std::filesystem::remove(copy);
}

/// The expected bytes of page p as libtiff delivers them (bilevel gray written with CCITT is stored
/// reversed, white 0).
std::vector<uint8_t> expected_rows(const Page& p, uint16_t photometric) {
    std::vector<uint8_t> e = p.pixels;
    // Only this combination needs a change: Bilevel pages already have 1 for black, which is what
    // min-is-white means.
    if (p.kind == Kind::BilevelGray && photometric == PHOTOMETRIC_MINISWHITE)
        for (std::size_t y = 0; y < p.height; ++y)
            for (std::size_t i = 0; i < p.row_bytes(); ++i) {
                uint8_t& b = e[y * p.row_bytes() + i];
                b = static_cast<uint8_t>(~b);
                // Inverting also turns the zero padding into ones, so it is cleared again. For
                // width 77 the last byte holds 77 % 8 = 5 pixels, and 0xFF << 3 cut to a byte is
                // 0xF8, which keeps those five bits.
                if (i + 1 == p.row_bytes() && p.width % 8 != 0)
                    b &= static_cast<uint8_t>(0xFF << (8 - p.width % 8));
            }
    return e;
}

using TiffFile = std::unique_ptr<TIFF, void (*)(TIFF*)>;

// Answers an empty pointer when the file cannot be opened; unique_ptr does not call its deleter
// then. A fresh handle stands on the first page.
TiffFile open_tiff(const std::string& path) {
    return TiffFile(TIFFOpen(path.c_str(), "r"), [](TIFF* t) { TIFFClose(t); });
}

/// The current page as packed rows: scanlines, or for YCbCr libtiff's RGBA conversion reduced to RGB.
std::vector<uint8_t> read_page(TIFF* tif, const Page& p, uint16_t photometric) {
    std::vector<uint8_t> all;
    if (photometric == PHOTOMETRIC_YCBCR) {
        std::vector<uint32_t> rgba(std::size_t(p.width) * p.height);
        // The top-left orientation puts row 0 first, as in the source page; the plain RGBA call
        // would deliver the bottom row first.
        if (TIFFReadRGBAImageOriented(tif, p.width, p.height, rgba.data(), ORIENTATION_TOPLEFT, 0) != 1)
            return all;
        for (uint32_t v : rgba) {
            all.push_back(static_cast<uint8_t>(TIFFGetR(v)));
            all.push_back(static_cast<uint8_t>(TIFFGetG(v)));
            all.push_back(static_cast<uint8_t>(TIFFGetB(v)));
        }
        return all;
    }
    std::vector<uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(tif)));
    // A scanline of another length means that the depth or sample count in the file differs from
    // the page, and comparing bytes would be pointless.
    if (row.size() != p.row_bytes())
        return all;
    // Rows are read strictly in order, because compressed strips are decoded sequentially.
    for (uint32_t y = 0; y < p.height; ++y) {
        if (TIFFReadScanline(tif, row.data(), y, 0) != 1)
            return {};
        all.insert(all.end(), row.begin(), row.end());
    }
    return all;
}

// Walks the file's directories in step with pages, so the order of the pages is checked along with
// their content. Lossy applies to the whole file, not to single pages.
void expect_pages_read_back(const std::string& path, const std::vector<Page>& pages, bool lossy) {
    TiffFile tif = open_tiff(path);
    ASSERT_NE(tif, nullptr);
    for (std::size_t n = 0; n < pages.size(); ++n) {
        SCOPED_TRACE("page " + std::to_string(n));
        const Page& p = pages[n];
        uint32_t w = 0, h = 0;
        uint16_t photometric = 0;
        TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
        TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric);
        ASSERT_EQ(w, p.width);
        ASSERT_EQ(h, p.height);
        const std::vector<uint8_t> expect = expected_rows(p, photometric);
        const std::vector<uint8_t> got = read_page(tif.get(), p, photometric);
        ASSERT_EQ(got.size(), expect.size());
        if (!lossy) {
            for (uint32_t y = 0; y < h; ++y)
                ASSERT_TRUE(std::equal(got.begin() + std::ptrdiff_t(y * p.row_bytes()),
                                       got.begin() + std::ptrdiff_t((y + 1) * p.row_bytes()),
                                       expect.begin() + std::ptrdiff_t(y * p.row_bytes())))
                    << "row " << y;
        } else {
            double squared = 0;
            for (std::size_t i = 0; i < got.size(); ++i)
                squared += (double(got[i]) - expect[i]) * (double(got[i]) - expect[i]);
            const double mse = squared / double(got.size());
            // An exact match would divide by zero, so it gets a fixed high value. The limit of 30
            // dB corresponds to a mean squared error of 65025 / 1000, about 65, or roughly 8
            // levels of typical deviation per sample.
            const double psnr = mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
            EXPECT_GT(psnr, 30.0);
        }
        // Moves to the next page and checks the page count at the same time: there must be another
        // directory after each page but the last, and none after that.
        const int more = TIFFReadDirectory(tif.get());
        EXPECT_EQ(more, n + 1 < pages.size() ? 1 : 0);
    }
}

RstWriteTIFFOption option_for(int32_t encodeType, uint32_t rowsPerStrip,
                              const RstCodingOption* coding = nullptr) {
    return RstWriteTIFFOption(300, 300, encodeType, rowsPerStrip, coding);
}

// One row of the test table. The option function is called once per page, and why appears in the
// failure trace.
struct Case {
    const char* why;
    std::vector<Page> pages;
    std::function<RstWriteTIFFOption(const Page&)> option;
    uint16_t compression; // as libtiff reports it
    bool lossy = false;
};

TEST(RstWriteTIFFOracleTest, FilesPassLibtiffToolsAndReadBackExactly) {
    tifftest::StatusLog log(/*raise=*/false);
    // Asking for 7 rows per strip leaves a short last strip on every page of the case that uses
    // it: 23 rows, for instance, split into 7, 7, 7 and 2.
    const auto raw = [](const Page&) { return option_for(0, 7); };
    const auto with_compression = [](uint32_t c, uint32_t rows, uint32_t t4 = 0) {
        // Captured by value, since the outer parameters are gone by the time the stored function
        // is called. For T.4, the value 1 | 4 combines the two-dimensional flag with the fill-bit
        // flag.
        return [c, rows, t4](const Page&) {
            RstWriteTIFFOption o = option_for(0, rows);
            o.set_compression(c);
            o.t4_options = t4;
            return o;
        };
    };
    const std::vector<Page> bilevel = {make_page(Kind::Bilevel, 61, 23, 1),
                                       make_page(Kind::Bilevel, 200, 40, 2)};
    const std::vector<Case> cases = {
        {"uncompressed bilevel, grey, 4-bit grey, palette, RGB, Lab in one multipage file",
         {make_page(Kind::Bilevel, 61, 23, 1), make_page(Kind::Gray, 33, 17, 2),
          make_page(Kind::Gray4, 19, 9, 3), make_page(Kind::Palette, 21, 13, 4),
          make_page(Kind::Rgb, 19, 11, 5), make_page(Kind::Lab, 17, 8, 6)},
         raw,
         COMPRESSION_NONE},
        {"uncompressed single page, one strip",
         {make_page(Kind::Rgb, 40, 30, 7)},
         [](const Page&) { return option_for(0, 0); },
         COMPRESSION_NONE},
        {"PackBits grey and RGB in strips",
         {make_page(Kind::Gray, 130, 17, 8), make_page(Kind::Rgb, 45, 11, 9)},
         with_compression(32773, 5),
         COMPRESSION_PACKBITS},
        {"CCITT RLE (Compression 2)", bilevel, with_compression(2, 9), COMPRESSION_CCITTRLE},
        {"T.4 one-dimensional", bilevel, with_compression(3, 9), COMPRESSION_CCITTFAX3},
        {"T.4 two-dimensional with fill bits", bilevel, with_compression(3, 9, 1 | 4), COMPRESSION_CCITTFAX3},
        {"T.6", bilevel, with_compression(4, 16), COMPRESSION_CCITTFAX4},
        {"T.6 of grey bilevel input is stored white-is-zero",
         {make_page(Kind::BilevelGray, 77, 20, 3)},
         with_compression(4, 0),
         COMPRESSION_CCITTFAX4},
        {"JPEG grey", {make_page(Kind::Gray, 64, 48, 1)}, with_compression(7, 0), COMPRESSION_JPEG, true},
        {"JPEG YCbCr 2x2 from RGB",
         {make_page(Kind::YCbCrFromRgb, 64, 48, 2)},
         [](const Page&) {
             const RstEncodeJPEGOption jpeg(90, static_cast<int>(0x12201220));
             return option_for(4, 0, &jpeg);
         },
         COMPRESSION_JPEG,
         true},
        {"JPEG interchange format (Compression 6) of YCbCr pages, as the multipage export writes them",
         {make_page(Kind::YCbCrFromRgb, 64, 48, 3), make_page(Kind::YCbCrFromRgb, 40, 24, 4)},
         [](const Page&) {
             const RstEncodeJPEGOption jpeg(90, static_cast<int>(0x12201110));
             RstWriteTIFFOption o = option_for(4, 0, &jpeg);
             // Encode type 4 by itself is expected to give Compression 7, as in the case before;
             // this setting makes it the old-style JPEG form instead.
             o.set_compression(6);
             o.set_coding_option(&jpeg);
             return o;
         },
         COMPRESSION_OJPEG,
         true},
    };
    // The values are the TIFF byte order marks "II" and "MM". All cases run in both orders, as
    // tags and multi-byte values are laid out differently.
    for (const int32_t order : {0x4949, 0x4D4D}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.why) + (order == 0x4D4D ? ", big-endian" : ", little-endian"));
            const std::string path = temp_file("oracle.tif");
            write_file(path, c.pages, order, c.option);
            expect_tools_accept(path, c.compression == COMPRESSION_OJPEG);
            expect_pages_read_back(path, c.pages, c.lossy);
            TiffFile tif = open_tiff(path);
            ASSERT_NE(tif, nullptr);
            uint16_t compression = 0;
            // Read from the freshly opened handle, so it is the compression of the first page.
            TIFFGetField(tif.get(), TIFFTAG_COMPRESSION, &compression);
            EXPECT_EQ(compression, c.compression);
            EXPECT_EQ(TIFFIsBigEndian(tif.get()) != 0, order == 0x4D4D);
            // The handle is still open here and closes at the end of the loop body; on POSIX
            // systems an open file can be removed.
            std::filesystem::remove(path);
        }
    }
    // Files that read back well are not enough: a status of zero or below logged anywhere during
    // the runs fails the test too.
    for (const auto& r : log.all())
        EXPECT_GT(r.status, 0) << r.text;
}

// Answers the packed rows behind the header, or nothing when the file is missing or cut off. PBM
// uses 1 for black and pads rows to whole bytes, the same layout as a Bilevel page.
std::vector<uint8_t> read_pbm_pixels(const std::string& path) {
    std::string text;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return {};
    std::vector<uint8_t> all;
    int c;
    while ((c = std::fgetc(f)) != EOF)
        all.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    // Header: "P4", width and height as tokens between white space; one white-space byte ends it.
    std::size_t at = 0;
    for (int fields = 0; fields < 3 && at < all.size(); ++fields) {
        while (at < all.size() && std::isspace(all[at]))
            ++at;
        while (at < all.size() && !std::isspace(all[at]))
            ++at;
    }
    // Steps over exactly one byte, because pixel data may itself begin with a value that looks
    // like white space. With "P4\n61 23\n" the tokens end at offset 8 and the pixels start at 9.
    ++at;
    return std::vector<uint8_t>(all.begin() + std::ptrdiff_t(std::min(at, all.size())), all.end());
}

// libtiff on this system has no JBIG codec: the strips are taken out raw and decoded by jbigkit.
TEST(RstWriteTIFFOracleTest, JbigStripsDecodeWithJbigkitToTheSourceBitmap) {
    tifftest::StatusLog log(/*raise=*/false);
    const std::vector<Page> pages = {make_page(Kind::Bilevel, 61, 23, 1),
                                     make_page(Kind::Bilevel, 300, 140, 2)};
    const std::string path = temp_file("jbig.tif");
    write_file(path, pages, 0x4949, [](const Page&) {
        RstWriteTIFFOption o = option_for(0, 0);
        o.set_compression(9);
        return o;
    });
    std::string text;
    // Run without -D, as decoding the data would need the missing codec; only the tags are
    // examined.
    EXPECT_EQ(run("tiffinfo '" + path + "'", text), 0) << text;
    EXPECT_EQ(text.find("Warning"), std::string::npos) << text;
    TiffFile tif = open_tiff(path);
    ASSERT_NE(tif, nullptr);
    for (std::size_t n = 0; n < pages.size(); ++n) {
        SCOPED_TRACE("page " + std::to_string(n));
        // Starts at 9 so that an absent tag cannot pass for min-is-white, whose value is 0.
        uint16_t compression = 0, photometric = 9;
        TIFFGetField(tif.get(), TIFFTAG_COMPRESSION, &compression);
        TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric);
        EXPECT_EQ(compression, COMPRESSION_T85);
        EXPECT_EQ(photometric, PHOTOMETRIC_MINISWHITE);
        // The external decoder gets a single strip as its whole input, so the page must not be
        // split.
        ASSERT_EQ(TIFFNumberOfStrips(tif.get()), 1u);
        const tmsize_t size = TIFFRawStripSize(tif.get(), 0);
        ASSERT_GT(size, 0);
        std::vector<uint8_t> strip(static_cast<std::size_t>(size));
        // Delivers the stored bytes without decoding them, and a short read fails because the
        // count must equal the strip size.
        ASSERT_EQ(TIFFReadRawStrip(tif.get(), 0, strip.data(), size), size);
        const std::string jbg = path + ".jbg";
        const std::string pbm = path + ".pbm";
        FILE* f = std::fopen(jbg.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(strip.data(), 1, strip.size(), f);
        std::fclose(f);
        EXPECT_EQ(run("jbgtopbm85 '" + jbg + "' '" + pbm + "'", text), 0) << text;
        // Compares whole bytes, so the padding must be zero as well: three bits per row at width
        // 61 and four at width 300.
        EXPECT_EQ(read_pbm_pixels(pbm), pages[n].pixels);
        std::filesystem::remove(jbg);
        std::filesystem::remove(pbm);
        // Advances to the next page. After the last page there is none, so the result is not
        // examined.
        TIFFReadDirectory(tif.get());
    }
    std::filesystem::remove(path);
    for (const auto& r : log.all())
        EXPECT_GT(r.status, 0) << r.text;
}

} // namespace
