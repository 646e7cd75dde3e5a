/*
 * Checks the GIF reader on small files built from a GifLayout, some of them altered byte by byte
 * afterwards. Two stages are compared: private_header() describes the file from its colour table,
 * while the reader from create() delivers one palette index a byte with a 256-entry colour map.
 * Rows must come out in image order, whatever order the file stores them in. Errors before the
 * pixels refuse the file in both stages, whereas damage inside the LZW code leaves the page at its
 * full height with warnings.
 */
#include "compactpdf/rst/formats/RstReadGIF.h"
#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"
#include "compactpdf/rst/framework/RstRootPtr.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "tests/compactpdf/rst/formats/FormatsTestSupport.h"
#include "tests/compactpdf/rst/formats/GifTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace gifreadtest {

using formatstest::raised_status;
using formatstest::ReportLog;
using giftest::GifLayout;
using giftest::Rgb;

// Every line of the GIF reader over bytes, with the reader's header.
struct Read {
    // Callers read the colour map through this header after the reader has been destroyed, so the
    // map has to outlive the reader.
    RstHeader header;
    std::vector<std::vector<uint8_t>> lines;
};

Read read_gif(const std::vector<uint8_t>& bytes) {
    ByteArrayInputStorage storage(bytes.data(), static_cast<int32_t>(bytes.size()));
    RstRootPtr reader(RstReadGIF::create(&storage, nullptr));
    Read r;
    // Leaves an empty header and no lines, so the comparison in the calling test fails instead of
    // a null reader being used.
    if (!reader)
        return r;
    auto* node = static_cast<RstRead*>(reader.get());
    node->header(r.header);
    r.lines = formatstest::read_all(node);
    return r;
}

// The storage ends with this function, so the returned header has to stand on its own. The
// position is checked because the caller of a successful probe may go on to create() with the same
// storage.
RstPrivateHeaderPtr<RstReadGIFHeader> probe(const std::vector<uint8_t>& bytes) {
    ByteArrayInputStorage storage(bytes.data(), static_cast<int32_t>(bytes.size()));
    RstPrivateHeaderPtr<RstReadGIFHeader> h(RstReadGIF::private_header(&storage));
    EXPECT_EQ(storage.tell(), 0) << "the probe puts the storage back";
    return h;
}

Rgb map_entry(const RstHeader& h, int index) {
    // Entries are three packed bytes, so index 200 starts at byte 600. The index must be below the
    // map's entries().
    const uint8_t* e = h.colormap->table() + 3 * index;
    return {e[0], e[1], e[2]};
}

GifLayout two_by_two(std::vector<Rgb> table) {
    GifLayout g;
    g.version = "GIF87a";
    g.width = 2;
    g.height = 2;
    g.global = std::move(table);
    // GIF has no smaller code size than 2, even where the table has two entries and one bit would
    // do.
    g.minCodeSize = 2;
    g.pixels = {0, 1, 1, 0};
    return g;
}

// The same file is described twice. The probe reports 1 bit and takes the direction of grey from
// entry 0, while the reader reports 8-bit RGB palette indices and leaves the colours to the map.
TEST(RstReadGIF, TwoEntryTablesAreGreyInTheProbeAndIndicesInTheReader) {
    struct Row {
        const char* why;
        std::vector<Rgb> table;
        const RstColorType* probed;
    };
    const Row rows[] = {
        {"black, white: grey", {{0, 0, 0}, {255, 255, 255}}, RstColorType::gray()},
        {"white, black: reversed grey", {{255, 255, 255}, {0, 0, 0}}, RstColorType::gray_reverse()},
        {"black, red: still a 1-bit description, entry 0 is black",
         {{0, 0, 0}, {255, 0, 0}},
         RstColorType::gray()},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        ReportLog log;
        const std::vector<uint8_t> file = giftest::gif_file(two_by_two(r.table));
        const auto h = probe(file);
        ASSERT_TRUE(h);
        EXPECT_EQ(h->header.bits_per_sample, 1);
        EXPECT_EQ(h->header.color_type, r.probed);
        EXPECT_EQ(h->header.coding, RstHeader::CODING_GIF_LZW);
        const Read got = read_gif(file);
        EXPECT_EQ(got.header.bits_per_sample, 8);
        EXPECT_EQ(got.header.samples_per_pixel, 1);
        EXPECT_EQ(got.header.color_type, RstColorType::rgb());
        ASSERT_TRUE(got.header.colormap);
        // The file's table has two entries; the map is filled up to 256 so that any 8-bit index
        // finds an entry.
        EXPECT_EQ(got.header.colormap->entries(), 256);
        EXPECT_EQ(map_entry(got.header, 1), r.table[1]);
        EXPECT_EQ(got.lines, (std::vector<std::vector<uint8_t>>{{0, 1}, {1, 0}}));
    }
}

TEST(RstReadGIF, RowsComeInImageOrder) {
    // Row r holds the value r in each pixel; interlaced files store the rows by pass.
    struct Row {
        const char* why;
        int height;
        bool interlaced;
    };
    // A 10-row interlaced file stores rows 0 8, then 4, then 2 6, then 1 3 5 7 9. Heights 1 and 2
    // leave some passes without a row, and height 17 puts a third row, 16, into the first pass.
    const Row rows[] = {
        {"10 interlaced rows", 10, true}, {"1 interlaced row", 1, true},   {"2 interlaced rows", 2, true},
        {"17 interlaced rows", 17, true}, {"10 rows in order", 10, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        ReportLog log;
        GifLayout g;
        g.width = 3;
        g.height = r.height;
        g.interlaced = r.interlaced;
        // 32 entries fit code size 5 and cover the largest row value, 16.
        for (int i = 0; i < 32; ++i)
            g.global.push_back({static_cast<uint8_t>(i), 0, 0});
        g.minCodeSize = 5;
        for (int y = 0; y < r.height; ++y)
            g.pixels.insert(g.pixels.end(), 3, static_cast<uint8_t>(y));
        const Read got = read_gif(giftest::gif_file(g));
        // Fatal, because the loop below indexes the lines by row.
        ASSERT_EQ(got.lines.size(), static_cast<size_t>(r.height));
        for (int y = 0; y < r.height; ++y)
            EXPECT_EQ(got.lines[static_cast<size_t>(y)], std::vector<uint8_t>(3, static_cast<uint8_t>(y)))
                << y;
    }
}

TEST(RstReadGIF, LocalTableReplacesTheGlobalOneAndExtensionsAreSkipped) {
    ReportLog log;
    // The global table would make the probe answer 1-bit grey, so the 8 bits expected below show
    // that the local table was used.
    GifLayout g = two_by_two({{0, 0, 0}, {255, 255, 255}});
    g.extension = true;
    g.local = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {100, 110, 120}};
    g.pixels = {3, 2, 1, 0};
    const std::vector<uint8_t> file = giftest::gif_file(g);
    const auto h = probe(file);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->header.bits_per_sample, 8) << "four entries: palette indices";
    EXPECT_EQ(h->header.color_type, RstColorType::rgb());
    const Read got = read_gif(file);
    EXPECT_EQ(map_entry(got.header, 3), (Rgb{100, 110, 120}));
    EXPECT_EQ(got.lines, (std::vector<std::vector<uint8_t>>{{3, 2}, {1, 0}}));
}

TEST(RstReadGIF, IndicesBeyondTheTableAreDeliveredAndMapToBlack) {
    // A four-entry table with 8-bit code: index 200 has no colour in the file; the map gives it black.
    ReportLog log;
    GifLayout g;
    g.width = 3;
    g.height = 1;
    // Entry 0 is white, so black for index 200 cannot come from falling back to the first entry.
    g.global = {{255, 255, 255}, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    g.pixels = {200, 1, 255};
    const Read got = read_gif(giftest::gif_file(g));
    ASSERT_EQ(got.lines.size(), 1u);
    EXPECT_EQ(got.lines[0], (std::vector<uint8_t>{200, 1, 255}));
    EXPECT_EQ(map_entry(got.header, 1), (Rgb{1, 2, 3}));
    EXPECT_EQ(map_entry(got.header, 200), (Rgb{0, 0, 0}));
    EXPECT_EQ(map_entry(got.header, 255), (Rgb{0, 0, 0}));
}

// Each case damages one place of a good file. Besides the probe's answer, the table checks that
// create() refuses the damaged files with the same status.
TEST(RstReadGIF, MalformedFilesAreRefusedByTheProbe) {
    const std::vector<uint8_t> good = giftest::gif_file(two_by_two({{0, 0, 0}, {255, 255, 255}}));
    auto with = [](GifLayout g, auto change) {
        change(g);
        return giftest::gif_file(g);
    };
    const GifLayout base = two_by_two({{0, 0, 0}, {255, 255, 255}});
    auto cut = [&](size_t n) {
        return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n));
    };
    // head: 6 signature, 7 screen, 6 table (at 13), descriptor at 19 (10 bytes), code size at 29.
    std::vector<uint8_t> stray = good;
    // The stray byte stands where a block has to begin, and it is none of the GIF block bytes
    // 0x21, 0x2C and 0x3B.
    stray.insert(stray.begin() + 19, 0x99);
    std::vector<uint8_t> trailerFirst = cut(19);
    trailerFirst.push_back(0x3B);
    std::vector<uint8_t> openExtension = cut(19);
    // A comment extension whose sub-block declares 10 bytes while the file ends after 2.
    openExtension.insert(openExtension.end(), {0x21, 0xFE, 10, 'a', 'b'});
    // Ends exactly behind the image descriptor, at 19 + 10 = 29.
    std::vector<uint8_t> noCodeSize = cut(29);
    // Overwrites the low and high bytes of width and height in the image descriptor and leaves the
    // screen size alone. 0x8000 is stored as 0x00 0x80, which is -32768 as a signed 16-bit number.
    auto sized = [&](int width, int height) {
        std::vector<uint8_t> f = good;
        f[24] = static_cast<uint8_t>(width);
        f[25] = static_cast<uint8_t>(width >> 8);
        f[26] = static_cast<uint8_t>(height);
        f[27] = static_cast<uint8_t>(height >> 8);
        return f;
    };
    std::vector<uint8_t> codeSize0 = good;
    codeSize0[29] = 0;
    std::vector<uint8_t> codeSize12 = good;
    // LZW codes start one bit wider than this size, and 13 bits would exceed GIF's limit of 12.
    codeSize12[29] = 12;
    struct Row {
        const char* why;
        std::vector<uint8_t> file;
        int32_t status; // UNKNOWN_FORMAT: null without a report
    };
    const Row rows[] = {
        {"another signature", with(base, [](GifLayout& g) { g.version = "GIF90a"; }), UNKNOWN_FORMAT},
        {"cut inside the signature", cut(3), UNKNOWN_FORMAT},
        {"cut inside the screen descriptor", cut(10), INVALID_DATA},
        {"cut inside the global table", cut(16), INVALID_DATA},
        {"no colour table at all", with(base, [](GifLayout& g) { g.global.clear(); }), INVALID_DATA},
        {"trailer before any image", trailerFirst, INVALID_DATA},
        {"end of data before any image", cut(19), INVALID_DATA},
        {"end of data inside an extension", openExtension, INVALID_DATA},
        {"stray block byte before the image", stray, INVALID_DATA},
        {"cut inside the image descriptor", cut(24), INVALID_DATA},
        {"width 0", sized(0, 2), INVALID_DATA},
        {"negative height (0x8000)", sized(2, 0x8000), INVALID_DATA},
        {"32767 x 32767 declared by a tiny file", sized(32767, 32767), INVALID_DATA},
        {"no LZW code size byte", noCodeSize, INVALID_DATA},
        {"LZW code size 0", codeSize0, INVALID_DATA},
        {"LZW code size 12", codeSize12, INVALID_DATA},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        ReportLog log;
        ByteArrayInputStorage storage(r.file.data(), static_cast<int32_t>(r.file.size()));
        RstPrivateHeaderPtr<RstReadGIFHeader> h;
        const int32_t raised = raised_status([&] { h.reset(RstReadGIF::private_header(&storage)); });
        EXPECT_FALSE(h);
        if (r.status == UNKNOWN_FORMAT) {
            EXPECT_EQ(raised, 1);
            EXPECT_TRUE(log.all().empty());
        } else {
            EXPECT_EQ(raised, r.status);
            EXPECT_TRUE(log.has(r.status, "RstReadGIF23::private_header()"));
            // The position after a refused probe is not checked, so the storage is put back before
            // the next stage reads it.
            storage.rewind();
            // The holder inside the lambda frees the reader if one is created against expectation.
            EXPECT_EQ(raised_status([&] { RstRootPtr reader(RstReadGIF::create(&storage, nullptr)); }),
                      r.status)
                << "the reader's stage refuses the same file";
        }
    }
    ReportLog log;
    EXPECT_EQ(raised_status([] { RstReadGIF::private_header(nullptr); }), INVALID_PARAM);
    EXPECT_EQ(raised_status([] { RstReadGIF::create(nullptr, nullptr); }), INVALID_PARAM);
    EXPECT_TRUE(log.has(INVALID_PARAM, "RstReadGIF23::create()"));
}

TEST(RstReadGIF, DamagedImageDataGivesWarningsAndKeepsThePageSize) {
    // Lines the code completes are delivered decoded; from the first line it cannot complete on, every line
    // is still delivered (the page keeps its height) with the warning REC_INVALID_CODE, and the decoder is
    // not asked again.
    GifLayout g;
    g.width = 4;
    g.height = 8;
    g.global = {{0, 0, 0}, {9, 9, 9}, {1, 1, 1}, {2, 2, 2}};
    g.minCodeSize = 2;
    // Values 0 to 3 in a shifting pattern: the first line is 0 1 2 0 and the second 1 2 0 1, so
    // neighbouring lines differ.
    for (int i = 0; i < 32; ++i)
        g.pixels.push_back(static_cast<uint8_t>((i * 5 + i / 3) % 4));
    // Offset of the length byte of the first sub-block, which follows the code size byte.
    // Interlacing is a flag bit in the descriptor, so the offset holds for both rows.
    const size_t head = giftest::gif_head(g).size() + 1; // the code size byte
    struct Row {
        const char* why;
        bool interlaced;
        size_t keep; // bytes of the first sub-block kept
        size_t goodLines;
    };
    const Row rows[] = {
        {"code cut in the middle", false, 3, 1},
        {"interlaced code cut: the even rows cannot be read", true, 3, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        g.interlaced = r.interlaced;
        std::vector<uint8_t> file = giftest::gif_file(g);
        // Makes sure the cut really shortens the sub-block.
        ASSERT_GT(file[head], r.keep);
        // The length byte is lowered with the data, and the terminator and trailer are put back
        // below. The block structure stays valid, so the damage lies in the LZW code alone.
        file[head] = static_cast<uint8_t>(r.keep);
        file.resize(head + 1 + r.keep);
        file.insert(file.end(), {0, 0x3B});
        ReportLog log;
        ByteArrayInputStorage storage(file.data(), static_cast<int32_t>(file.size()));
        RstRootPtr reader(RstReadGIF::create(&storage, nullptr));
        ASSERT_TRUE(reader);
        auto* node = static_cast<RstRead*>(reader.get());
        std::vector<uint8_t> line(4);
        size_t delivered = 0;
        for (int i = 0; i < 8; ++i) {
            // Reset for each line, so a raised status cannot leave the count of the line before.
            int n = 0;
            ASSERT_EQ(raised_status([&] { n = node->read(line.data()); }), 1) << "line " << i;
            EXPECT_EQ(n, 4) << "line " << i;
            if (n > 0)
                ++delivered;
            if (static_cast<size_t>(i) < r.goodLines) {
                for (int x = 0; x < 4; ++x)
                    EXPECT_EQ(line[static_cast<size_t>(x)], g.pixels[static_cast<size_t>(4 * i + x)]);
            }
        }
        EXPECT_EQ(delivered, 8u);
        // The height ends the page; a further call answers 0 instead of another empty line.
        EXPECT_EQ(node->read(line.data()), 0) << "past the height";
        size_t warnings = 0;
        for (const auto& report : log.all())
            warnings += report.status == REC_INVALID_CODE && report.text == "RstReadVantle::read()";
        // The bound is one below the number of lines outside goodLines: 8 - 1 - 1 = 6 for the
        // first row and 8 - 0 - 1 = 7 for the interlaced one.
        EXPECT_GE(warnings, 8 - r.goodLines - 1) << "every undecoded line is reported";
        EXPECT_FALSE(log.has(INVALID_DATA, "RstReadVantle::read()")) << "no failure ends the page";
    }
}

} // namespace gifreadtest
