/*
 * Drives a row buffer that keeps a limited number of scan rows, a reader that turns image planes
 * into sample rows, and the lookup of photometry names. The fixture gives a test its own context
 * and collects errors and informational messages apart, so a test can tell a raised error from a
 * refusal that just returns null. Rows go in through the Dst accessors in rising order and come
 * out through the Src accessors, which also answer just outside the image by repeating its edge. A
 * buffer opened with a base name also leaves a packed dump on disk, which is compared byte for
 * byte.
 */
#include "compactpdf/src/SPBuf.h"
#include "compactpdf/src/SPVKM.h"
#include "compactpdf/src/VKMMRC.h"

#include "tests/compactpdf/src/NLayTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using nlaytest::Guarded;
using nlaytest::Messages;
using nlaytest::NewContext;

namespace {

struct SPBufTest : ::testing::Test {
    // Must stay declared before ctx: members are initialized in declaration order and NewContext
    // receives both collectors.
    Messages errors, infos;
    SState* ctx = NewContext(errors, infos);
    // The destructor body runs before the members are destroyed, so both collectors still exist
    // while the context is torn down.
    ~SPBufTest() override { SState_Destroy(ctx); }

    // A one-sample byte buffer of width 5, height 10 whose row y holds y * 10 + x.
    SPBuf* Filled(int rowsKept, int upTo) {
        // The null base name is why the messages expected below speak of "NULL".
        SPBuf* b = SPBuf_OpenOut(ctx, 1, nullptr, "_t", 1, rowsKept, "slum", nullptr, 8, 5, 10);
        // Rows must be written in sequence, so filling starts at 0. An upTo of -1 leaves the
        // buffer without any row, and the largest value, 9 * 10 + 4 = 94, fits a byte.
        for (int y = 0; y <= upTo; ++y) {
            unsigned char* row = SPBuf_DstScanUCh(b, y, 0);
            for (int x = 0; x < 5; ++x)
                row[x] = static_cast<unsigned char>(y * 10 + x);
        }
        // The caller has to close the buffer.
        return b;
    }
};

TEST_F(SPBufTest, EdgeRowsAndColumnsReplicate) {
    SPBuf* b = Filled(16, 9);
    // Row -1 is answered with row 0 and row 10, one past the end, with row 9. The columns outside
    // 0 to 4 repeat too: bottom[-1] is 90, the first pixel of row 9, and bottom[5] is 94, its
    // last.
    const unsigned char* top = SPBuf_SrcScanUCh(b, -1, 0);
    EXPECT_EQ(top[0], 0);
    EXPECT_EQ(top[-32], 0);    // column -32: first pixel
    EXPECT_EQ(top[4 + 31], 4); // column width + 31: last pixel
    const unsigned char* bottom = SPBuf_SrcScanUCh(b, 10, 0);
    EXPECT_EQ(bottom[2], 92);
    EXPECT_EQ(bottom[-1], 90);
    EXPECT_EQ(bottom[5], 94);
    SPBuf_Close(b);
    EXPECT_TRUE(errors.texts.empty()) << errors.All();
}

// Every margin word of every row and sample repeats the row's first or last word, for byte and 32-bit
// words, one pixel wide and wider.
TEST_F(SPBufTest, MarginWordsRepeatTheEdgeWordsOfEveryRowAndSample) {
    struct Case {
        const char* why;
        int wordType;
        int width;
        const char* photometry;
    };
    const Case cases[] = {
        {"bytes, one pixel", 1, 1, "slum"},
        {"bytes, three planes", 1, 37, "sYCC"},
        {"32-bit words, one word", 4, 1, "slum"},
        {"32-bit words, odd width", 4, 37, "slum"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const int height = 6;
        // Must agree with the sample count of the photometry name, since it bounds the sample
        // index handed to the accessors.
        const int samples = std::strcmp(c.photometry, "sYCC") == 0 ? 3 : 1;
        SPBuf* b = SPBuf_OpenOut(ctx, c.wordType, nullptr, "_m", 1, 16, c.photometry, nullptr,
                                 c.wordType == 1 ? 8 : 32, c.width, height);
        ASSERT_NE(b, nullptr);
        // Adding 1 keeps the words above zero, so a margin left at zero cannot pass. As a 32-bit
        // word, row 5, column 36 of sample 0 is 0x500 + 36 + 1 = 0x525; a byte keeps just the low
        // part, 1 to 37 at width 37.
        auto value = [&](int y, int s, int x) {
            return static_cast<uint32_t>(0x01000000u * s + 0x100u * y + x + 1);
        };
        // Just the columns inside the image are written here; the margin words are the buffer's
        // own work. With 16 rows kept for a height of 6, no row is lost before it is read back.
        for (int y = 0; y < height; ++y)
            for (int s = 0; s < samples; ++s)
                for (int x = 0; x < c.width; ++x) {
                    if (c.wordType == 1)
                        SPBuf_DstScanUCh(b, y, s)[x] = static_cast<unsigned char>(value(y, s, x));
                    else
                        SPBuf_DstScanInt(b, y, s)[x] = value(y, s, x);
                }
        for (int y = 0; y < height; ++y)
            for (int s = 0; s < samples; ++s) {
                SCOPED_TRACE("row " + std::to_string(y) + " sample " + std::to_string(s));
                for (int x = -kSPBufMargin; x < c.width + kSPBufMargin; ++x) {
                    // Clamps the column to the image: at width 37, x = -3 expects column 0 and x =
                    // 40 expects column 36. At width 1 both margins repeat the same word.
                    const int edge = x < 0 ? 0 : (x >= c.width ? c.width - 1 : x);
                    if (c.wordType == 1)
                        ASSERT_EQ(SPBuf_SrcScanUCh(b, y, s)[x], static_cast<unsigned char>(value(y, s, edge)))
                            << "column " << x;
                    else
                        ASSERT_EQ(SPBuf_SrcScanInt(b, y, s)[x], value(y, s, edge)) << "column " << x;
                }
            }
        SPBuf_Close(b);
    }
    EXPECT_TRUE(errors.texts.empty()) << errors.All();
}

// Each case leaves the buffer in a known state and then makes one bad access. With 8 rows kept and
// rows 0 to 9 written, the ring holds 2 to 9, so asking for row 1 is one row too old, which
// matches the -1 in the message. After row 3 the next write has to be row 4, so row 5 is out of
// sequence.
TEST_F(SPBufTest, ProducerAndConsumerErrors) {
    struct Row {
        const char* why;
        int rowsKept;
        int writtenUpTo;
        bool write;
        int y;
        const char* message;
    } rows[] = {
        {"write skips a row", 16, 3, true, 5,
         "Output buffer: NULL trying to write scan 5 out of sequence.\n"},
        {"write below the image", 16, 9, true, 10,
         "Output buffer: NULL trying to write scan 10 outside of image.\n"},
        {"write above the image", 16, -1, true, -1,
         "Output buffer: NULL trying to write scan -1 outside of image.\n"},
        {"read of a row that left the ring", 8, 9, false, 1, " Output buffer: NULL is too small(-1)\n"},
        {"read of a row not yet written", 16, 3, false, 6,
         " Output buffer: NULL is being requested to provide an as yet undefined scan: 6\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        // The collector lives as long as the test, so without clearing it a message from an
        // earlier case could satisfy the check.
        errors.texts.clear();
        SPBuf* b = Filled(r.rowsKept, r.writtenUpTo);
        // Guarded yields false when the call ends in a raised error instead of returning. The
        // buffer still belongs to the test afterwards and is closed below.
        EXPECT_FALSE(Guarded(ctx, [&] {
            if (r.write)
                SPBuf_DstScanUCh(b, r.y, 0);
            else
                SPBuf_SrcScanUCh(b, r.y, 0);
        }));
        EXPECT_TRUE(errors.Contains(r.message)) << errors.All();
        SPBuf_Close(b);
    }
    // Two conditions on one buffer: a byte buffer read through the 32-bit accessor raises an
    // error, while closing it with 3 of its 10 rows written is reported as information.
    SPBuf* b = Filled(16, 2);
    EXPECT_FALSE(Guarded(ctx, [&] { SPBuf_SrcScanInt(b, 0, 0); }));
    EXPECT_TRUE(errors.Contains("  SPBuf_SrcScanInt: Not Type Int: NULL\n"));
    SPBuf_Close(b);
    EXPECT_TRUE(infos.Contains("  SPBuf_Close WARNING: NULL was incompletely defined\n"));
}

TEST_F(SPBufTest, OpenChecks) {
    // Parameters the buffer cannot serve give null and an informational message, not a raised
    // error, so no Guarded is needed and there is nothing to close.
    EXPECT_EQ(SPBuf_OpenOut(ctx, 1, "x", "_a", 2, 8, "slum", nullptr, 8, 4, 4), nullptr);
    EXPECT_TRUE(infos.Contains("  SPBuf_Init: Buffer word too small: x\n"));
    EXPECT_EQ(SPBuf_OpenOut(ctx, 4, "x", "_b", 1, 8, "multipart5", nullptr, 8, 4, 4), nullptr);
    // The digit at the end of the multipart name is taken as the sample count, here 5.
    EXPECT_TRUE(infos.Contains("  SPBuf_Init: Too many colors:5\n"));
    // Pixel-interleaved colour: three 8-bit samples share one 32-bit word.
    SPBuf* b = SPBuf_OpenOut(ctx, 4, nullptr, nullptr, 0, 8, "sYCC", nullptr, 8, 4, 4);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->interleaved, 1);
    SPBuf_Close(b);
}

TEST_F(SPBufTest, DumpWritesHeaderAndPackedRows) {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/nlay_dump_XXXXXX";
    const std::string dir = mkdtemp(pattern);
    const std::string base = dir + "/page";
    // Classes of 2 bits, 4 to a byte; a ring of 2 rows, so rows leave it while writing.
    SPBuf* b = SPBuf_OpenOut(ctx, 1, base.c_str(), "_tec", 1, 2, "slum", nullptr, 2, 5, 3);
    ASSERT_NE(b, nullptr);
    const unsigned char rows[3][5] = {{1, 2, 3, 1, 2}, {3, 3, 3, 3, 3}, {0, 1, 0, 1, 0}};
    for (int y = 0; y < 3; ++y)
        std::memcpy(SPBuf_DstScanUCh(b, y, 0), rows[y], 5);
    // Closing comes before the file is opened for reading, so that the dump is complete by then.
    SPBuf_Close(b);
    std::FILE* f = std::fopen((base + "_tec.int").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string text;
    // The int keeps a data byte of 0xFF, which the second row contains, apart from EOF.
    for (int c; (c = std::fgetc(f)) != EOF;)
        text += static_cast<char>(c);
    std::fclose(f);
    // The four zero bytes are added by count, since a string literal converted to std::string
    // would end at the first of them. Five pixels of 2 bits are 10 bits, hence 2 bytes per
    // scanline.
    const std::string header =
        std::string("[ID]\nformat:  internal\nbinary: ") + std::string(4, '\0') +
        "\nversion:      2.1\n\n[Raster]\npixels:          5\nscanlines:       3\n\n"
        "[Encoding]\ninterleave:   scanline\nimageParts:   1 0 0\nbits/sample:  2\nbytes/sl:     2\n\n"
        "[Photometry]\nname:         slum\n\n[End]\f\n";
    // Has to stop the test on a mismatch: with a text shorter than the header, the substr below
    // would throw.
    ASSERT_EQ(text.substr(0, header.size()), header);
    // 01 10 11 01 | 10 000000, 11 11 11 11 | 11 000000, 00 01 00 01 | 00 000000
    const std::string rowsPacked = {'\x6D', '\x80', '\xFF', '\xC0', '\x11', '\x00'};
    EXPECT_EQ(text.substr(header.size()), rowsPacked);
    std::system(("rm -rf '" + dir + "'").c_str());

    // Unlike the refused parameters in OpenChecks, a dump file that cannot be created raises an
    // error.
    EXPECT_FALSE(Guarded(
        ctx, [&] { SPBuf_OpenOut(ctx, 1, "/nonexistent-dir/page", "_x", 1, 2, "slum", nullptr, 8, 4, 4); }));
    EXPECT_TRUE(
        errors.Contains("SPBuf_OpenOut: Could not open file: /nonexistent-dir/page_x.int for writing.\n"));
    errors.texts.clear();
}

// The page reader gives every sample row of the input plane whatever its layout, with lines longer than
// their pixels: sample s of pixel x on line y holds (7x + 31y + 101s) mod 256.
TEST_F(SPBufTest, ReaderGivesEverySampleRowOfEachLayout) {
    struct Layout {
        const char* why;
        int samples;
        int interleave; // 0: sample rows per line, 1: samples per pixel, 2: one plane after another
    };
    const Layout layouts[] = {
        {"three samples interleaved by pixel", 3, 1},
        {"grey", 1, 1},
        {"three sample rows per line", 3, 0},
        {"three planes one after another", 3, 2},
    };
    auto value = [](int x, int y, int s) {
        return static_cast<unsigned char>((7 * x + 31 * y + 101 * s) & 255);
    };
    for (const int w : {1, 2, 37, 64, 67}) {
        for (const Layout& l : layouts) {
            SCOPED_TRACE(std::string(l.why) + ", width " + std::to_string(w));
            const int h = 9, n = l.samples;
            // L is the line length in bytes with 5 bytes of padding. At width 37 with three
            // samples it is 116 when interleaved by pixel, over 9 lines, and 42 otherwise, over 27
            // lines. The padding keeps 0xEE, and a reader stepping by the width instead of L would
            // drift off the pixels.
            const int L = (l.interleave == 1 ? w * n : w) + 5;
            const int lines = l.interleave == 1 ? h : h * n;
            std::vector<unsigned char> data(static_cast<size_t>(L) * lines, 0xEE);
            for (int y = 0; y < h; ++y)
                for (int s = 0; s < n; ++s)
                    for (int x = 0; x < w; ++x) {
                        const size_t at = l.interleave == 1   ? static_cast<size_t>(y) * L + x * n + s
                                          : l.interleave == 0 ? static_cast<size_t>(s + y * n) * L + x
                                                              : static_cast<size_t>(y + s * h) * L + x;
                        data[at] = value(x, y, s);
                    }
            VKMImage* image = nullptr;
            ASSERT_EQ(VKMMRC_CreateImage(ctx, "in", w, h, 300.0, 300.0, &image), 1);
            // The codes for sYCC and slum, as PhotometryTest confirms by name.
            const int photometry = n == 3 ? 23 : 22;
            const int v[3] = {255, 128, 128};
            ASSERT_EQ(VKMMRC_AddPlane(ctx, image, 1, 0, 0, w, h, v, nullptr, photometry, v, nullptr,
                                      photometry, data.data(), static_cast<int>(data.size()), n, 0, 0, 8, L,
                                      w, h, l.interleave, 0, photometry),
                      1);
            SPVKMReader* reader = SPVKM_OpenIn(ctx, image, 16);
            for (int y = 0; y < h; ++y)
                for (int s = 0; s < n; ++s) {
                    const unsigned char* row = MltP_ReadRow(reader, y, s);
                    for (int x = 0; x < w; ++x)
                        ASSERT_EQ(row[x], value(x, y, s))
                            << "line " << y << " sample " << s << " pixel " << x;
                }
            // The reader was opened on the image, so it is closed before the image is freed.
            SPVKM_Close(reader);
            ASSERT_EQ(VKMMRC_FreeImage(ctx, &image, 0), 1);
        }
    }
    EXPECT_TRUE(errors.texts.empty());
}

// Lookup ignores case. The canonical name replaces an alias, as DeviceGray becomes grayLinear, but
// a known name keeps the caller's spelling: SYCC stays SYCC. An unknown name has 0 samples and no
// canonical form.
TEST(PhotometryTest, NamesAndSampleCounts) {
    struct Row {
        const char* why;
        const char* name;
        int samples;
        const char* canonical;
    } rows[] = {
        {"grey of this system", "slum", 1, "slum"},
        {"colour of this system", "sYCC", 3, "sYCC"},
        {"case does not matter", "SYCC", 3, "SYCC"},
        {"alias of grey", "DeviceGray", 1, "grayLinear"},
        {"alias of colour", "DeviceRGB", 3, "sRGB"},
        {"four samples", "cmykLinear", 4, "cmykLinear"},
        {"DeviceCMYK is found among three-sample names", "DeviceCMYK", 3, "DeviceCMYK"},
        {"multipart with a count", "MultiPart2", 2, "Multipart2"},
        {"unknown", "nonsense", 0, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(SPVKM_PhotometrySamples(r.name), r.samples);
        char out[64];
        const bool has = SPVKM_CanonicalName(r.name, out, sizeof out);
        EXPECT_EQ(has, r.canonical != nullptr);
        // The output array is not initialized here, so it is read only after a successful lookup.
        if (has) {
            EXPECT_STREQ(out, r.canonical);
        }
    }
    EXPECT_STREQ(SPVKM_PhotometryName(22), "slum");
    EXPECT_STREQ(SPVKM_PhotometryName(23), "sYCC");
    EXPECT_STREQ(SPVKM_PhotometryName(111), "sRGB");
    // A code without a name yields a fixed text, not null.
    EXPECT_STREQ(SPVKM_PhotometryName(118), "UnknownPhotometry");
}

} // namespace
