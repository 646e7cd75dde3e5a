/*
 * Writes small TIFF files through TiffBuilder into memory and checks the resulting bytes. Build
 * drives the usual order for a page, BeginPage, WriteRows for the rows, then EndPage, with one
 * Close after the last page. The file's contents then go to ReadIfd, ReadAllIfds and Values, and
 * the tests compare the offsets found there with sums worked out from the page size. Tests that
 * need an unfinished or refused page call the builder themselves. Refusals arrive as a thrown
 * unsigned long code, except for surplus rows, which raise std::out_of_range.
 */
#include "scandesk/codecs/TiffBuilder.h"

#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/Common/ComErrors.h"
#include "tests/scandesk/codecs/TiffTestSupport.h"

namespace tiff_builder_test {
namespace {

using namespace codec_test;

struct Page {
    int width;
    int height;
    int model;
    int compression;
    int resolution = 300;
};

// Writes the pages with rows of a simple pattern; answers the file.
Bytes Build(const std::vector<Page>& pages, std::vector<int>* rowsPerStrip = nullptr) {
    CMemoryFile file;
    file.OpenAlways(3);
    TiffBuilder builder;
    builder.SetFile(&file);
    for (const Page& page : pages) {
        builder.BeginPage(page.width, page.height, page.model, 0, 8, page.compression, page.resolution,
                          page.resolution, 1, 8192);
        // The value is asked for while the page is open and before a row is written, so it is what
        // BeginPage worked out from the row length and the 8192-byte strip size.
        if (rowsPerStrip != nullptr)
            rowsPerStrip->push_back(builder.RowsPerStrip());
        const int rowBytes = builder.RowBytes();
        std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
        for (int y = 0; y < page.height; ++y) {
            // The byte depends on both column and row, so a swapped or repeated row would show.
            // Two rows of 2 bytes give 0, 7 and 1, 8, the bytes the exact layout test looks for.
            for (int i = 0; i < rowBytes; ++i)
                row[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + y);
            builder.WriteRows(row.data(), rowBytes, 0);
        }
        builder.EndPage();
    }
    builder.Close();
    return Contents(file);
}

TEST(TiffBuilderTest, SmallBilevelPageHasTheExactLayout) {
    const Bytes file = Build({{16, 2, TiffBuilder::kBilevel, 1}});
    // The header takes 8 bytes and the directory 2 + 13 * 12 + 4 = 162, which ends at 170. Two
    // RATIONALs of 8 bytes reach 186, and two rows of 2 bytes bring the file to 190.
    ASSERT_EQ(file.size(), 190u);
    EXPECT_EQ(file[0], 'I');
    EXPECT_EQ(file[1], 'I');
    EXPECT_EQ(U16(file, 2), 42);
    EXPECT_EQ(U32(file, 4), 8u);
    const Ifd ifd = ReadIfd(file, 8);
    EXPECT_EQ(ifd.order,
              (std::vector<uint16_t>{254, 256, 257, 259, 262, 273, 277, 278, 279, 282, 283, 284, 296}));
    EXPECT_EQ(ifd.next, 0u);
    EXPECT_EQ(ifd.entries.at(282).field, 170u);
    EXPECT_EQ(ifd.entries.at(283).field, 178u);
    EXPECT_EQ(Values(file, ifd.entries.at(282)), (std::vector<uint32_t>{300, 1}));
    EXPECT_EQ(ifd.entries.at(273).field, 186u) << "one strip: offset inline";
    EXPECT_EQ(ifd.entries.at(279).field, 4u);
    // 8192 bytes a strip divided by 2-byte rows is 4096; the value is not cut down to the page's 2
    // lines.
    EXPECT_EQ(ifd.entries.at(278).field, 4096u);
    EXPECT_EQ(ifd.entries.at(254).field, 0u);
    EXPECT_EQ(ifd.entries.at(262).field, 1u);
    EXPECT_EQ(ifd.entries.at(296).field, 2u);
    // A single SHORT is followed by 16 zero bits.
    EXPECT_EQ(U16(file, ifd.entries.at(259).fieldPosition + 2), 0);
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 186, file.end()), (std::vector<uint8_t>{0, 7, 1, 8}));
}

TEST(TiffBuilderTest, PageGeometryByModelAndCompression) {
    struct Case {
        const char* reason;
        Page page;
        int rowsPerStrip;
        uint32_t photometric;
        size_t entries;
    };
    // Rows per strip is 8192 divided by the row length, rounded down but at least 1: 8192 / 310
    // gives 26, 8192 / 2550 gives 3, 8192 / 400 gives 20, and a 9000-byte RGB row still gets 1.
    const Case cases[] = {
        {"bilevel 2480: 310-byte rows, 26 rows a strip", {2480, 30, TiffBuilder::kBilevel, 1}, 26, 1, 13},
        {"bilevel G3 is WhiteIsZero", {2480, 30, TiffBuilder::kBilevel, 3}, 26, 0, 13},
        {"bilevel G4 is WhiteIsZero", {2480, 30, TiffBuilder::kBilevel, 4}, 26, 0, 13},
        {"grey 2550 without JPEG: 3 rows a strip", {2550, 7, TiffBuilder::kGrey, 1}, 3, 1, 14},
        {"row above 8192 bytes: one row a strip", {3000, 3, TiffBuilder::kRgb, 1}, 1, 2, 14},
        {"CMYK: separated, four samples of 400-byte rows", {100, 25, TiffBuilder::kCmyk, 1}, 20, 5, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        std::vector<int> rows;
        const Bytes file = Build({c.page}, &rows);
        EXPECT_EQ(rows.at(0), c.rowsPerStrip);
        const Ifd ifd = ReadIfd(file, 8);
        EXPECT_EQ(ifd.order.size(), c.entries);
        EXPECT_EQ(ifd.entries.at(278).field, static_cast<uint32_t>(c.rowsPerStrip));
        EXPECT_EQ(ifd.entries.at(262).field, c.photometric);
        // Rounds up, so the short last strip counts too: 30 lines at 26 a strip make 2 strips, 7
        // lines at 3 a strip make 3.
        const uint32_t strips = static_cast<uint32_t>((c.page.height + c.rowsPerStrip - 1) / c.rowsPerStrip);
        EXPECT_EQ(ifd.entries.at(273).count, strips);
        // Strips follow one another; a page whose height is not a multiple ends with a short strip.
        const auto offsets = Values(file, ifd.entries.at(273));
        const auto counts = Values(file, ifd.entries.at(279));
        for (size_t i = 1; i < offsets.size(); ++i)
            EXPECT_EQ(offsets[i], offsets[i - 1] + counts[i - 1]);
        EXPECT_EQ(offsets.back() + counts.back(), file.size());
    }
}

// Compression 7 gets at least 8 rows a strip, the height of a JPEG block. By the byte limit alone
// the grey page would get 8192 / 2550 = 3 and the RGB page, with its 9000-byte rows, 1.
TEST(TiffBuilderTest, JpegGeometryRaisesRowsPerStripToEight) {
    CMemoryFile file;
    file.OpenAlways(3);
    TiffBuilder builder;
    builder.SetFile(&file);
    builder.BeginPage(2550, 20, TiffBuilder::kGrey, 0, 8, 7, 300, 300, 1, 8192);
    EXPECT_EQ(builder.RowsPerStrip(), 8);
    builder.Close();
    TiffBuilder wide;
    CMemoryFile file2;
    file2.OpenAlways(3);
    wide.SetFile(&file2);
    wide.BeginPage(3000, 20, TiffBuilder::kRgb, 0, 8, 7, 300, 300, 1, 8192);
    EXPECT_EQ(wide.RowsPerStrip(), 8);
    wide.Close();
}

TEST(TiffBuilderTest, RgbBitsPerSampleLiesDirectlyBehindTheIfd) {
    const Bytes file = Build({{4, 2, TiffBuilder::kRgb, 1}});
    const Ifd ifd = ReadIfd(file, 8);
    const IfdEntry& bits = ifd.entries.at(258);
    EXPECT_EQ(bits.count, 3u);
    // With 14 entries the directory ends at 182. Three SHORTs need 6 bytes and do not fit the
    // 4-byte field, so they go there and push the resolution to 188.
    EXPECT_EQ(bits.field, 8u + 2 + 14 * 12 + 4);
    EXPECT_EQ(Values(file, bits), (std::vector<uint32_t>{8, 8, 8}));
    EXPECT_EQ(ifd.entries.at(282).field, bits.field + 6);
}

TEST(TiffBuilderTest, TwoPagesAreChainedAndMarkedAsPagesOfOneFile) {
    // 9 x 3 bilevel: 2-byte rows, a 6-byte strip; grey 3 x 1 page follows.
    const Bytes file = Build({{9, 3, TiffBuilder::kBilevel, 1}, {3, 1, TiffBuilder::kGrey, 1}});
    const auto ifds = ReadAllIfds(file);
    ASSERT_EQ(ifds.size(), 2u);
    // Both pages carry 2 although a one-page file keeps 0, so the first page's value has to change
    // once a second page is ended.
    EXPECT_EQ(ifds[0].entries.at(254).field, 2u);
    EXPECT_EQ(ifds[1].entries.at(254).field, 2u);
    EXPECT_EQ(ifds[1].next, 0u);
    EXPECT_EQ(ifds[0].next, ifds[1].position);
    EXPECT_EQ(ifds[1].position % 2, 0u);
}

TEST(TiffBuilderTest, OddStripMakesTheNextIfdBeginBehindAPadByte) {
    // 8 x 3 bilevel: 3-byte strip, so the file ends at an odd offset before page 2.
    const Bytes file = Build({{8, 3, TiffBuilder::kBilevel, 1}, {8, 1, TiffBuilder::kBilevel, 1}});
    const auto ifds = ReadAllIfds(file);
    ASSERT_EQ(ifds.size(), 2u);
    // Page 1's strip starts at 186 and holds 3 bytes, so it ends at 189. One zero byte goes there
    // and the next directory starts at 190, because TIFF directories begin at even offsets.
    const uint32_t end1 = ifds[0].entries.at(273).field + ifds[0].entries.at(279).field;
    EXPECT_EQ(end1 % 2, 1u);
    EXPECT_EQ(ifds[1].position, end1 + 1);
    EXPECT_EQ(file.at(end1), 0);
}

TEST(TiffBuilderTest, SinglePageKeepsNewSubfileTypeZeroAndUnendedPageStaysUnreachable) {
    CMemoryFile file;
    file.OpenAlways(3);
    TiffBuilder builder;
    builder.SetFile(&file);
    builder.BeginPage(8, 1, TiffBuilder::kBilevel, 0, 1, 1, 72, 72, 1, 8192);
    const uint8_t row = 0xF0;
    builder.WriteRows(&row, 1, 0);
    builder.EndPage();
    builder.BeginPage(8, 1, TiffBuilder::kBilevel, 0, 1, 1, 72, 72, 1, 8192);
    // Closing with the second page still open must neither link its directory nor turn the first
    // page's subfile type into 2; both happen only for a page that was ended.
    builder.Close();
    const Bytes bytes = Contents(file);
    const auto ifds = ReadAllIfds(bytes);
    ASSERT_EQ(ifds.size(), 1u);
    EXPECT_EQ(ifds[0].entries.at(254).field, 0u);
    EXPECT_EQ(ifds[0].next, 0u);
}

// A page cut short before its first whole row came has nothing to end: EndPage refuses it, and
// AbandonPage then leaves the file as the page before made it.
TEST(TiffBuilderTest, PageWithoutAWholeRowCannotEnd) {
    CMemoryFile file;
    file.OpenAlways(3);
    TiffBuilder builder;
    builder.SetFile(&file);
    const uint8_t rows[8] = {0xF0, 0x0F, 0xFF, 0x00, 0xAA, 0x55, 0x3C, 0xC3};
    builder.BeginPage(16, 4, TiffBuilder::kBilevel, 0, 1, 1, 72, 72, 1, 8192);
    builder.WriteRows(rows, 8, 0);
    builder.EndPage();
    // This copy is the yardstick: after the abandoned second page the file must match it byte for
    // byte, including the first page's next-directory field.
    const Bytes onePage = Contents(file);
    builder.BeginPage(16, 4, TiffBuilder::kBilevel, 0, 1, 1, 72, 72, 1, 8192);
    builder.WriteRows(rows, 1, 0); // half of the first row
    try {
        builder.EndPage();
        // Reached only if EndPage returns normally. The try block is spelled out, rather than
        // using EXPECT_THROW, because the thrown code itself has to be compared.
        ADD_FAILURE() << "a page without a row ended";
    } catch (unsigned long code) {
        EXPECT_EQ(code, ComError_Code(-3506));
    }
    builder.AbandonPage();
    builder.Close();
    EXPECT_EQ(Contents(file), onePage);
}

TEST(TiffBuilderTest, RefusesBadPagesAndExtraRows) {
    struct Case {
        const char* reason;
        int width;
        int height;
    };
    // The last case needs 60000 * 60000 * 3 = 10,800,000,000 bytes, more than the 4,294,967,295 a
    // 32-bit offset can reach. BeginPage has to refuse it from the sizes alone, before a row is
    // written.
    const Case cases[] = {
        {"zero width would divide by a zero row length", 0, 10},
        {"zero height has no strips", 10, 0},
        {"negative width", -5, 10},
        {"raw data beyond 32-bit file offsets", 60000, 60000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        CMemoryFile file;
        file.OpenAlways(3);
        TiffBuilder builder;
        builder.SetFile(&file);
        try {
            builder.BeginPage(c.width, c.height, TiffBuilder::kRgb, 0, 8, 1, 300, 300, 1, 8192);
            ADD_FAILURE() << "accepted";
        } catch (unsigned long code) {
            EXPECT_EQ(code, ComError_Code(-3506));
        }
    }
    CMemoryFile file;
    file.OpenAlways(3);
    TiffBuilder builder;
    builder.SetFile(&file);
    builder.BeginPage(8, 1, TiffBuilder::kBilevel, 0, 1, 1, 72, 72, 1, 1);
    const uint8_t rows[2] = {0xFF, 0x00};
    // The page has one row of one byte, so two bytes are two rows. This refusal is a
    // std::out_of_range, unlike the numeric codes thrown for a bad page size or for rows without a
    // page.
    EXPECT_THROW(builder.WriteRows(rows, 2, 0), std::out_of_range) << "a second row of a one-row page";
    uint8_t row = 0;
    TiffBuilder closed;
    CMemoryFile file2;
    file2.OpenAlways(3);
    closed.SetFile(&file2);
    EXPECT_THROW(closed.WriteRows(&row, 1, 0), unsigned long) << "rows without a page";
}

} // namespace
} // namespace tiff_builder_test
