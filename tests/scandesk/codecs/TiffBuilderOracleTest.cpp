// libtiff reads the files of the TIFF file builder back to the exact pixels (tiffinfo -D checks
// the directories and strips, tiffcp selects a page, tifftopnm decodes it).

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/Common/ComMem.h"
#include "scandesk/Image/Palette.h"
#include "scandesk/codecs/CTopTIFFTag.h"
#include "scandesk/codecs/TiffBuilder.h"
#include "scandesk/codecs/TiffTagFactory.h"
#include "tests/scandesk/codecs/CodecTestSupport.h"

namespace {

using namespace codec_test;

// One page as handed to the builder and, after decoding, the reference its pixels are compared
// with. The model and compression are the builder's own values and are passed on unchanged.
struct Page {
    int width;
    int height;
    int model;
    int compression;
    Bytes rows; // packed rows as the builder takes them
};

// Bilevel rows are rounded up to whole bytes: 1001 pixels take 126 bytes, whose last 7 bits are
// padding.
int RowBytes(int width, int model) {
    return model == TiffBuilder::kBilevel ? (width + 7) / 8 : model == TiffBuilder::kGrey ? width : 3 * width;
}

// Text-like bilevel content: white rows, black bars, random specks, so that every CCITT mode
// and both colours' long runs occur. 1 bits are white.
Page MakePage(int width, int height, int model, int compression, uint32_t seed) {
    Page page{width, height, model, compression, {}};
    const int rowBytes = RowBytes(width, model);
    // Noise fills the whole page first; the code below then shapes parts of it. The seed fixes the
    // content, so a failure can be repeated.
    page.rows = RandomBytes(static_cast<size_t>(rowBytes) * height, seed);
    if (model == TiffBuilder::kBilevel) {
        for (int y = 0; y < height; ++y) {
            uint8_t* row = &page.rows[static_cast<size_t>(y) * rowBytes];
            for (int i = 0; i < rowBytes; ++i) {
                // Rows 0 to 3 of each group of seven are shaped here, while rows 4 to 6 stay pure
                // noise with its very short runs. The seed's parity plays no part for bilevel
                // pages.
                if (y % 7 == 0)
                    row[i] = 0xFF; // blank line
                else if (y % 7 == 1)
                    row[i] = (i % 40 < 30) ? 0x00 : 0xFF; // long black bars
                else if (y % 7 == 2)
                    row[i] = static_cast<uint8_t>(row[i] | 0xF0); // specks
                else if (y % 7 == 3)
                    row[i] = (i * 8 + y) % 3000 < 2600 ? 0xFF : 0x00; // runs above 2560
            }
        }
    } else if (seed % 2 == 0) {
        // Smooth grey/colour ramps that LZW and PackBits compress; odd seeds stay random.
        for (size_t i = 0; i < page.rows.size(); ++i)
            page.rows[i] = static_cast<uint8_t>((i / 5) & 0xFF);
    }
    return page;
}

// Runs the builder through its full order of calls: file, then begin, rows and end for each page,
// then Close before the bytes are taken. The pieces of chunk bytes ignore row boundaries, so the
// builder has to join rows that arrive in parts.
Bytes BuildFile(const std::vector<Page>& pages, int chunk) {
    CMemoryFile file;
    file.OpenAlways(3);
    TiffBuilder builder;
    builder.SetFile(&file);
    for (const Page& page : pages) {
        // The last argument is the strip size in bytes. A bilevel page of 2480 by 61 pixels has
        // 310-byte rows, 18910 bytes in all, and so does not fit in two strips of 8192.
        builder.BeginPage(page.width, page.height, page.model, 0, 8, page.compression, 200, 200, 1, 8192);
        for (size_t at = 0; at < page.rows.size(); at += static_cast<size_t>(chunk)) {
            const size_t n = std::min(page.rows.size() - at, static_cast<size_t>(chunk));
            builder.WriteRows(&page.rows[at], static_cast<int>(n), 0);
        }
        builder.EndPage();
    }
    builder.Close();
    return Contents(file);
}

// Compares a decoded PNM with the rows given to the builder.
void ExpectPixels(const Pnm& pnm, const Page& page) {
    // The sizes are settled before the pixels because the loops below index the decoded data by
    // the page's dimensions.
    ASSERT_EQ(pnm.width, page.width);
    ASSERT_EQ(pnm.height, page.height);
    const int rowBytes = RowBytes(page.width, page.model);
    if (page.model == TiffBuilder::kBilevel) {
        ASSERT_EQ(pnm.kind, '4');
        // Both sides must have the same row padding, since one byte index serves for both.
        ASSERT_EQ(pnm.pixels.size(), page.rows.size());
        int mismatches = 0;
        for (int y = 0; y < page.height; ++y) {
            // Stops at the page's width, so the padding bits at the end of a row are never
            // compared.
            for (int x = 0; x < page.width; ++x) {
                const size_t at = static_cast<size_t>(y) * rowBytes + x / 8;
                // The leftmost pixel is the top bit of its byte: x = 10 lies in byte 1 under mask
                // 0x20.
                const int mask = 0x80 >> (x % 8);
                const bool white = (page.rows[at] & mask) != 0;
                const bool black = (pnm.pixels[at] & mask) != 0; // PBM: 1 is black
                // The builder's 1 is white and PBM's 1 is black, so a correct pixel has opposite
                // bits and equal flags mean an error. The first four are reported one by one and
                // the rest are only counted, which keeps a badly decoded page from flooding the
                // log.
                if (white == black && ++mismatches < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y;
            }
        }
        EXPECT_EQ(mismatches, 0);
    } else {
        ASSERT_EQ(pnm.kind, page.model == TiffBuilder::kGrey ? '5' : '6');
        // Comparing inside EXPECT_TRUE keeps a failure from printing both pixel arrays.
        EXPECT_TRUE(pnm.pixels == page.rows) << "decoded samples differ";
    }
}

class TiffOracle : public ::testing::Test {
protected:
    TempDir dir_;

    // Builds one file from the pages, lets tiffinfo check it as a whole, then extracts and decodes
    // each page separately and compares it with its source rows. The file names are fixed, so each
    // call overwrites the results of the one before.
    void CheckFile(const std::vector<Page>& pages, int chunk) {
        const std::string tiff = dir_.File("page.tif");
        WriteFile(tiff, BuildFile(pages, chunk));
        const std::string info = dir_.File("info.txt");
        // Both output streams go to one file, because the searches below must also see what
        // libtiff reports on stderr: a warning need not change the exit status.
        ASSERT_EQ(codec_test::Run("tiffinfo -D '" + tiff + "' > '" + info + "' 2>&1"), 0) << ReadText(info);
        EXPECT_EQ(ReadText(info).find("Warning"), std::string::npos) << ReadText(info);
        // Without its first letter the word matches both "Error" and "error".
        EXPECT_EQ(ReadText(info).find("rror"), std::string::npos) << ReadText(info);
        for (size_t p = 0; p < pages.size(); ++p) {
            SCOPED_TRACE("page " + std::to_string(p + 1));
            const std::string one = dir_.File("one.tif");
            const std::string pnm = dir_.File("page.pnm");
            // The number after the comma selects a directory and counts from 0. The copy is
            // uncompressed, so the page's own coding is undone in this step, and tifftopnm then
            // gets a file with a single page.
            ASSERT_EQ(codec_test::Run("tiffcp -c none '" + tiff + "," + std::to_string(p) + "' '" + one +
                                      "' 2>'" + info + "'"),
                      0)
                << ReadText(info);
            ASSERT_EQ(codec_test::Run("tifftopnm '" + one + "' > '" + pnm + "' 2>'" + info + "'"), 0)
                << ReadText(info);
            ExpectPixels(codec_test::ReadPnm(pnm), pages[p]);
        }
    }
};

TEST_F(TiffOracle, EveryCodingDecodesToTheExactPixels) {
    struct Case {
        const char* reason;
        int width;
        int height;
        int model;
        int compression;
    };
    // The compression values are those of the TIFF tag: 1 is none, 3 is Group 3, 4 is Group 4, 5
    // is LZW and 32773 is PackBits.
    const Case cases[] = {
        {"bilevel uncompressed, width not a multiple of 8", 1001, 61, TiffBuilder::kBilevel, 1},
        {"bilevel G3 1-D with EOLs, several strips and a short last strip", 2480, 61, TiffBuilder::kBilevel,
         3},
        {"bilevel G4, every strip from a white reference line", 2480, 61, TiffBuilder::kBilevel, 4},
        {"bilevel G4 with a ragged width", 1001, 40, TiffBuilder::kBilevel, 4},
        {"bilevel G3 with a ragged width", 1001, 40, TiffBuilder::kBilevel, 3},
        {"bilevel PackBits", 1001, 40, TiffBuilder::kBilevel, 32773},
        {"grey uncompressed", 301, 50, TiffBuilder::kGrey, 1},
        {"grey LZW on a ramp", 300, 90, TiffBuilder::kGrey, 5},
        {"grey LZW on noise clears the table", 301, 90, TiffBuilder::kGrey, 5},
        {"grey PackBits", 300, 50, TiffBuilder::kGrey, 32773},
        {"RGB uncompressed", 101, 40, TiffBuilder::kRgb, 1},
        {"RGB LZW", 200, 40, TiffBuilder::kRgb, 5},
        {"RGB PackBits on noise", 201, 40, TiffBuilder::kRgb, 32773},
    };
    uint32_t seed = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // 1000 is not a multiple of any row length in the table (126, 310, 301, 300, 303, 600 and
        // 603 bytes), so rows are split between writes.
        CheckFile({MakePage(c.width, c.height, c.model, c.compression, seed)}, 1000);
        seed += c.model == TiffBuilder::kBilevel ? 2 : 1;
    }
}

TEST_F(TiffOracle, MultipageFileOfMixedPagesAndWriteSplits) {
    // Neighbouring pages differ in size, colour model and coding, so state carried over from one
    // page to the next would show up in the pixels.
    const std::vector<Page> pages = {
        MakePage(1728, 30, TiffBuilder::kBilevel, 4, 10), MakePage(99, 17, TiffBuilder::kGrey, 1, 11),
        MakePage(640, 21, TiffBuilder::kRgb, 5, 12), MakePage(1728, 9, TiffBuilder::kBilevel, 3, 14)};
    // Writes of one byte cut every row apart, while 1 << 20 bytes is more than the largest page,
    // 640 * 21 * 3 = 40320 bytes, so each page then arrives in a single call.
    for (int chunk : {1, 1000, 1 << 20}) {
        SCOPED_TRACE("writes of " + std::to_string(chunk) + " bytes");
        CheckFile(pages, chunk);
    }
}

// Each plane of a planar RGB page keeps its own strips. A page given fewer rows than it was begun
// with (a cancelled scan) ends as high as the whole rows it got: libtiff finds exactly the strips
// it is told of in each plane, and the bytes of a row cut short stay out.
TEST_F(TiffOracle, PlanarRgbPagesKeepEachPlaneInItsOwnStrips) {
    const int width = 13, height = 9;
    struct Case {
        const char* why;
        int rows;  // whole rows handed in
        int extra; // bytes of the next row behind them
    } cases[] = {
        {"the whole page", height, 0},
        {"cut short in the middle of each plane's second strip", 5, 4},
    };
    // The three planes lie one behind the other, 13 * 9 = 117 bytes each.
    const Bytes planes = RandomBytes(static_cast<size_t>(width) * height * 3, 77);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CMemoryFile file;
        file.OpenAlways(3);
        TiffBuilder builder;
        builder.SetFile(&file);
        // Strip size 40: three 13-byte rows a strip, three strips a plane.
        builder.BeginPage(width, height, TiffBuilder::kRgb, 1, 8, 1, 96, 96, 1, 40);
        // 40 / 13 leaves room for three whole rows; the last byte of the strip size goes unused.
        EXPECT_EQ(builder.RowsPerStrip(), 3);
        // Each plane starts at its full-height place in the source even when fewer rows are handed
        // in. In the short case a plane gets 5 * 13 + 4 = 69 bytes: one full strip, two rows of
        // the second, and four bytes of a sixth row that must not appear in the file.
        for (int p = 0; p < 3; ++p)
            builder.WriteRows(&planes[static_cast<size_t>(p) * width * height], width * c.rows + c.extra, p);
        builder.EndPage();
        builder.Close();
        const std::string tiff = dir_.File("planar.tif");
        WriteFile(tiff, Contents(file));
        const std::string info = dir_.File("info.txt"), warnings = dir_.File("warnings.txt");
        // Unlike in CheckFile, stderr has a file of its own, so that it can be required to be
        // completely empty.
        ASSERT_EQ(codec_test::Run("tiffinfo -D '" + tiff + "' > '" + info + "' 2> '" + warnings + "'"), 0);
        EXPECT_EQ(ReadText(warnings), "") << "libtiff warns about the page";
        // The page was begun with 9 rows, so in the short case the height in the directory must
        // have been corrected to 5. The newline in the pattern makes the whole number match, not
        // just its first digit.
        EXPECT_NE(ReadText(info).find("Image Length: " + std::to_string(c.rows) + "\n"), std::string::npos)
            << ReadText(info);
        const std::string pnm = dir_.File("planar.pnm");
        ASSERT_EQ(codec_test::Run("tifftopnm '" + tiff + "' > '" + pnm + "' 2> '" + warnings + "'"), 0)
            << ReadText(warnings);
        const Pnm decoded = codec_test::ReadPnm(pnm);
        ASSERT_EQ(decoded.kind, '6');
        ASSERT_EQ(decoded.height, c.rows);
        // Guards the indexing below, which trusts the decoded size.
        ASSERT_EQ(decoded.pixels.size(), static_cast<size_t>(width) * c.rows * 3);
        for (size_t i = 0; i < static_cast<size_t>(width) * c.rows; ++i) {
            for (size_t sample = 0; sample < 3; ++sample) {
                // The decoded image is interleaved and the source is planar: sample 2 of pixel 20
                // is at 3 * 20 + 2 = 62 in one and at 2 * 117 + 20 = 254 in the other.
                EXPECT_EQ(decoded.pixels[3 * i + sample], planes[sample * width * height + i])
                    << "pixel " << i << " sample " << sample;
            }
        }
    }
}

// The image class's directories: BuildIfd + WriteIfd with placed strips, filled by the test.
TEST_F(TiffOracle, TagModelDirectoriesDescribeReadableImages) {
    // An 8-bit palette image needs all 256 entries (TIFF 6.0, section 5); four are used.
    std::unique_ptr<PaletteRecord, void* (*)(void*)> owned(Palette_Create(256),
                                                           [](void* p) { return ComMem_Free(p); });
    // The unique_ptr above keeps ownership and frees the palette with ComMem_Free; the descriptors
    // below only borrow this pointer, and the palette outlives them.
    PaletteRecord* palette = owned.get();
    const uint8_t colours[4][3] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {10, 20, 250}};
    for (int i = 0; i < 4; ++i)
        std::memcpy(Palette_Entry(palette, i), colours[i], 3);
    struct Case {
        const char* reason;
        uint16_t photometric;
    };
    const Case cases[] = {{"8-bit grey in three strips, the last one short", 1},
                          {"8-bit palette image with its colour map", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const uint32_t width = 30, height = 7;
        TiffPageDesc desc(width, height, c.photometric, 8);
        // Seven rows at three a strip make strips of 3, 3 and 1 rows.
        desc.rowsPerStrip = 3;
        desc.colorMap = palette;
        desc.description = "tag model";
        std::unique_ptr<CTopTIFFTag> root(BuildIfd(desc));
        CMemoryFile file;
        file.OpenAlways(3);
        const uint8_t zero = 0;
        file.Write(&zero, 1);
        file.SetPosition(0, 1);
        // The test itself puts only a zero byte at offset 0, so the TIFF header has to come from
        // this call. The second WriteIfd below passes false and 8, the offset just behind that
        // header, and so rewrites the directory alone.
        root->WriteIfd(file, true, 0);
        Bytes pixels(width * height);
        // Palette pixels use only indexes 0 to 3, the entries filled above. Grey pixels rise by 3
        // and wrap at 256, so a strip put in the wrong place changes the picture.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint8_t>(c.photometric == 3 ? i % 4 : i * 3);
        // StripByteCounts were made for full strips; the last one holds only the remaining row.
        for (uint32_t s = 0; s < 3; ++s) {
            const uint32_t rows = std::min<uint32_t>(3, height - 3 * s);
            // Tag 279 is StripByteCounts and 273 is StripOffsets; their values are numbered from 1
            // here, hence s + 1. The counts become 90, 90 and 30 bytes.
            root->SetLong(279, s + 1, static_cast<int32_t>(rows * width));
            // The offset is read back from the directory, so the pixels go exactly where a reader
            // will look for them.
            file.SetPosition(root->GetLong(273, s + 1), 1);
            file.Write(&pixels[s * 3 * width], rows * width);
        }
        // SetLong changed the counts in the tag tree after the directory had been written, so the
        // file receives them only with this second write.
        root->WriteIfd(file, false, 8); // the final byte counts, offsets unchanged
        const std::string tiff = dir_.File("model.tif");
        WriteFile(tiff, Contents(file));
        const std::string info = dir_.File("info.txt");
        ASSERT_EQ(codec_test::Run("tiffinfo -D '" + tiff + "' > '" + info + "' 2>&1"), 0) << ReadText(info);
        EXPECT_EQ(ReadText(info).find("rror"), std::string::npos) << ReadText(info);
        EXPECT_NE(ReadText(info).find("tag model"), std::string::npos) << ReadText(info);
        const std::string pnm = dir_.File("model.pnm");
        ASSERT_EQ(codec_test::Run("tifftopnm '" + tiff + "' > '" + pnm + "' 2>'" + info + "'"), 0)
            << ReadText(info);
        const Pnm decoded = codec_test::ReadPnm(pnm);
        ASSERT_EQ(decoded.width, static_cast<int>(width));
        ASSERT_EQ(decoded.height, static_cast<int>(height));
        if (c.photometric == 1) {
            EXPECT_TRUE(decoded.pixels == pixels);
        } else {
            // A palette image decodes to RGB, three samples for each index byte.
            ASSERT_EQ(decoded.pixels.size(), pixels.size() * 3);
            for (size_t i = 0; i < pixels.size(); ++i) {
                // Looks up the index in the test's own colour table, so the comparison covers both
                // the stored indexes and the colour map.
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(decoded.pixels[3 * i + k], colours[pixels[i]][k]) << "pixel " << i;
            }
        }
    }
}

} // namespace
