/*
 * Runs the two EDMICS readers, run-length and MMR, over files built in memory as byte vectors. The
 * header tables call private_header() on a storage and compare the header and the position it
 * leaves; the line tables go through create() and compare the packed lines, 1 bit a pixel with the
 * leftmost pixel in the top bit. A raised status of 1 means that nothing was raised, and a
 * ReportLog set up before the calls collects the reports. Storages are declared before the readers
 * and headers that use them, so they are destroyed after them.
 */
#include "compactpdf/rst/formats/RstDecodeRLCToRLE.h"
#include "compactpdf/rst/formats/RstReadEdmicsMMR.h"
#include "compactpdf/rst/formats/RstReadEdmicsRLC.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"
#include "compactpdf/rst/framework/RstRootPtr.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "tests/compactpdf/rst/formats/EdmicsTestSupport.h"
#include "tests/compactpdf/rst/formats/FormatsTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace edmicstest {

using namespace formatstest;
using namespace edmicsfiles;
using Lines = std::vector<std::vector<uint8_t>>;

// Takes the left side by value and appends to that copy, so header + data gives a new file while a
// named operand stays as it was.
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The packed lines of a file, with what the reader raised.
struct Read {
    int32_t raised = 1;
    Lines lines;
};

// Creation and reading both run inside raised_status(), so a status from either stage ends up in
// raised. The lines stay empty when create() answers null or raises. They are collected before
// returning because the storage and the node end with this function.
template <class Reader> Read read_file(const std::vector<uint8_t>& bytes) {
    ByteArrayInputStorage storage(bytes.data(), static_cast<int32_t>(bytes.size()));
    Read r;
    RstRootPtr node;
    r.raised = raised_status([&] {
        node.reset(Reader::create(&storage, nullptr));
        if (node)
            r.lines = read_all(node.get_as<RstRead>());
    });
    return r;
}

// The probe can end in three ways: a header, a silent null for a signature that is not its own, or
// a raised and reported status for a file that has the signature but is damaged.
TEST(RstReadEdmicsRLC, HeaderTable) {
    struct Row {
        const char* why;
        std::vector<uint8_t> bytes;
        int32_t status; // 1 accepted; else the reported status (-12: null, no report)
        int32_t width, height, resolution;
        // Position of the first line's data. In the RLC form it is 24 plus 8 bytes an entry: 24 +
        // 3 * 8 = 48, and 24 without entries.
        int32_t dataStart;
    };
    auto cut = [](std::vector<uint8_t> v, size_t n) {
        v.resize(n);
        return v;
    };
    // The cuts are chosen to fall inside one part each: 300 lies before the Sane data start of
    // 524, and 30 lies between the 24-byte RLC head and the end of its entries at 48. The entry
    // count of 2^32 - 1 is written over bytes 16 to 19 of a 24-byte file; times 8 it wraps to -8
    // in 32 bits, so the size has to be compared without that wrap.
    const Row rows[] = {
        {"Sane form", sane(2, 8, 300), 1, 8, 2, 300, 524},
        {"RLC form with 3 entries starts its lines at 48", rlc_form(5, 40, 400, 3), 1, 40, 5, 400, 48},
        {"RLC form without entries", rlc_form(1, 1, 100, 0), 1, 1, 1, 100, 24},
        {"another signature", std::vector<uint8_t>(600, 'S'), UNKNOWN_FORMAT, 0, 0, 0, 0},
        {"three bytes", cut(sane(2, 8), 3), UNKNOWN_FORMAT, 0, 0, 0, 0},
        {"Sane header cut", cut(sane(2, 8), 300), IO_ERROR, 0, 0, 0, 0},
        {"RLC entries beyond the file", cut(rlc_form(2, 8, 100, 3), 30), IO_ERROR, 0, 0, 0, 0},
        {"RLC entry count of 2^32 - 1 in a small file",
         cut(rlc_form(2, 8, 100, 0), 16) + std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, IO_ERROR,
         0, 0, 0, 0},
        {"width 0", sane(2, 0), INVALID_WIDTH, 0, 0, 0, 0},
        {"height 0", sane(0, 8), INVALID_HEIGHT, 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ReportLog log;
        ByteArrayInputStorage storage(row.bytes.data(), static_cast<int32_t>(row.bytes.size()));
        RstPrivateHeaderPtr<RstReadEdmicsRLCHeader> header;
        const int32_t raised =
            raised_status([&] { header.reset(RstReadEdmicsRLC::private_header(&storage)); });
        if (row.status == 1) {
            // A fatal assertion, because the checks below go through the header; it ends the whole
            // table, not just this row.
            ASSERT_TRUE(header);
            EXPECT_EQ(header->width(), row.width);
            EXPECT_EQ(header->height(), row.height);
            EXPECT_EQ(header->resolution(), row.resolution);
            // On success the storage is left at the line data, ready for decoding, not put back to
            // the start.
            EXPECT_EQ(storage.tell(), row.dataStart);
            const RstHeader h = header->header();
            EXPECT_EQ(h.coding, RstHeader::CODING_EDMICS_RLC);
            EXPECT_EQ(h.color_type, RstColorType::gray_reverse());
            EXPECT_EQ(h.bits_per_sample, 1);
        } else {
            EXPECT_FALSE(header);
            // A foreign signature is answered by null alone, so other formats can still be tried
            // without a report in the log.
            EXPECT_EQ(raised, row.status == UNKNOWN_FORMAT ? 1 : row.status);
            if (row.status == UNKNOWN_FORMAT) {
                EXPECT_TRUE(log.all().empty());
            } else {
                EXPECT_TRUE(log.has(row.status, "RstReadEdmicsRLC"));
            }
        }
    }
}

// Line data is a sequence of big-endian 16-bit words: the number of runs, then a start and a stop
// column for each run, with the stop not included. Run 2 to 5 in a line of 8 sets columns 2, 3 and
// 4: 0x20 + 0x10 + 0x08 = 0x38.
TEST(RstReadEdmicsRLC, LinesTable) {
    struct Row {
        const char* why;
        std::vector<uint8_t> data; // line data after a Sane header of width 8 and the given height
        int32_t height;
        Lines lines;
        bool recoverable; // the decoding reported 4
    };
    // Runs drawn before a bad one are kept: 4 to 6 gives 0x0C although the run 1 to 3 after it is
    // refused. Too high a count is refused before drawing, since 8 columns hold at most 4 separate
    // runs; otherwise the first four would leave 0xAA. After an error the following lines come out
    // empty, even where their own data is well formed, as in the row with stop 9, whose second
    // line would be 0x80.
    const Row rows[] = {
        {"columns 2 to 4, then an empty line", {0, 1, 0, 2, 0, 5, 0, 0}, 2, {{0x38}, {0x00}}, false},
        {"two runs, the last reaching the width", {0, 2, 0, 0, 0, 1, 0, 6, 0, 8}, 1, {{0x83}}, false},
        {"the whole line", {0, 1, 0, 0, 0, 8}, 1, {{0xFF}}, false},
        {"run list ends early: runs so far, then empty lines",
         {0, 2, 0, 0, 0, 2, 0, 4},
         3,
         {{0xC0}, {0x00}, {0x00}},
         true},
        {"stop beyond the width", {0, 1, 0, 2, 0, 9, 0, 1, 0, 0, 0, 1}, 2, {{0x00}, {0x00}}, true},
        {"stop equal to start", {0, 1, 0, 3, 0, 3}, 1, {{0x00}}, true},
        {"stop before start", {0, 1, 0, 5, 0, 2}, 1, {{0x00}}, true},
        {"a run before the end of the one before", {0, 2, 0, 4, 0, 6, 0, 1, 0, 3}, 1, {{0x0C}}, true},
        {"more runs than a line of 8 holds",
         {0, 5, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0, 9},
         1,
         {{0x00}},
         true},
        {"start column 65535", {0, 1, 0xFF, 0xFF, 0xFF, 0xFF}, 1, {{0x00}}, true},
        {"no data at all", {}, 2, {{0x00}, {0x00}}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ReportLog log;
        // sane() takes the height first, then the width.
        const Read r = read_file<RstReadEdmicsRLC>(sane(static_cast<uint32_t>(row.height), 8) + row.data);
        // Bad run data is recoverable: the page still comes out with its full height and nothing
        // is raised.
        EXPECT_EQ(r.raised, 1);
        EXPECT_EQ(r.lines, row.lines);
        // Compared for equality, so a report on a good row fails as much as a missing one on a bad
        // row.
        EXPECT_EQ(log.has(REC_INVALID_CODE, "RstDecodeRLCToRLE::read()"), row.recoverable);
    }
}

// At width 12 a line packs into two bytes: run 8 to 12 fills the top half of the second, 0xF0. The
// second read shows that reset() goes back to the first line at 24 + 2 * 8 = 40, not to the start
// of the file.
TEST(RstReadEdmicsRLC, RlcFormAndReset) {
    ReportLog log;
    const std::vector<uint8_t> bytes =
        rlc_form(2, 12, 300, 2) + std::vector<uint8_t>{0, 1, 0, 8, 0, 12, 0, 1, 0, 0, 0, 1};
    ByteArrayInputStorage storage(bytes.data(), static_cast<int32_t>(bytes.size()));
    RstRootPtr node(RstReadEdmicsRLC::create(&storage, nullptr));
    ASSERT_TRUE(node);
    auto* reader = node.get_as<RstRead>();
    EXPECT_EQ(read_all(reader), (Lines{{0x00, 0xF0}, {0x80, 0x00}}));
    reader->reset();
    EXPECT_EQ(read_all(reader), (Lines{{0x00, 0xF0}, {0x80, 0x00}}));
}

TEST(RstReadEdmicsRLC, DecoderArguments) {
    ReportLog log;
    EXPECT_EQ(raised_status([] { RstDecodeRLCToRLE::create(nullptr); }), INVALID_PARAM);
    EXPECT_TRUE(log.has(INVALID_PARAM, "RstDecodeRLCToRLE::create"));
    EXPECT_EQ(raised_status([] { RstReadEdmicsRLC::create(nullptr, nullptr); }), INVALID_PARAM);
    // 600 bytes are more than the 524 before the Sane line data, so the signature decides here and
    // not the length.
    const std::vector<uint8_t> garbage(600, 0x41);
    ByteArrayInputStorage storage(garbage.data(), static_cast<int32_t>(garbage.size()));
    // Unlike private_header(), which answers null, create() raises and reports a format it does
    // not know.
    EXPECT_EQ(raised_status([&] { RstReadEdmicsRLC::create(&storage, nullptr); }), UNKNOWN_FORMAT);
    EXPECT_TRUE(log.has(UNKNOWN_FORMAT, "RstReadEdmicsRLC::create()"));
}

TEST(RstReadEdmicsMMR, HeaderTable) {
    struct Row {
        const char* why;
        Mmr mmr;
        size_t keep; // bytes of the file kept (0: all)
        int32_t status;
        int32_t resolution;
    };
    auto with = [](auto change) {
        Mmr m;
        change(m);
        return m;
    };
    const Row rows[] = {
        {"the plain descriptor", Mmr{}, 0, 1, 300},
        {"dots per centimetre 157 is 399 dpi", with([](Mmr& m) {
             // The value per centimetre counts only while dpi is 0, as the next row shows: 157 *
             // 2.54 = 398.78, rounded to 399.
             m.dpi = 0;
             m.dpcm = 157;
         }),
         0, 1, 399},
        {"dots per inch wins over dots per centimetre", with([](Mmr& m) { m.dpcm = 157; }), 0, 1, 300},
        {"identifier 7 with second word 1 is taken", with([](Mmr& m) {
             m.ids[1] = 7;
             m.seconds[1] = 1;
         }),
         0, 1, 300},
        {"identifier 7 with second word 0 is not EDMICS", with([](Mmr& m) { m.ids[1] = 7; }), 0,
         UNKNOWN_FORMAT, 0},
        {"file descriptor cut", Mmr{}, 100, IO_ERROR, 0},
        {"raster descriptor cut", Mmr{}, 700, IO_ERROR, 0},
        {"shorter than the first two words: not EDMICS", Mmr{}, 2, UNKNOWN_FORMAT, 0},
        {"second record's leading words cut", Mmr{}, 134, IO_ERROR, 0},
        {"width 0", with([](Mmr& m) { m.width = 0; }), 0, INVALID_WIDTH, 0},
        {"negative width", with([](Mmr& m) { m.width = -8; }), 0, INVALID_WIDTH, 0},
        {"width beyond the limit", with([](Mmr& m) { m.width = 1 << 30; }), 0, INVALID_WIDTH, 0},
        {"negative height", with([](Mmr& m) { m.height = -1; }), 0, INVALID_HEIGHT, 0},
        {"a million lines in 5 bytes of code", with([](Mmr& m) { m.height = 1000000; }), 0, INVALID_DATA, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ReportLog log;
        // The code is appended before the cut, so keep counts from the start of the complete file.
        // The values used are all below 740, where the code begins.
        std::vector<uint8_t> bytes = mmr_descriptor(row.mmr) + kMmrTwoLines;
        if (row.keep != 0)
            bytes.resize(row.keep);
        ByteArrayInputStorage storage(bytes.data(), static_cast<int32_t>(bytes.size()));
        RstPrivateHeaderPtr<RstReadEdmicsMMRHeader> header;
        const int32_t raised =
            raised_status([&] { header.reset(RstReadEdmicsMMR::private_header(&storage)); });
        if (row.status == 1) {
            ASSERT_TRUE(header);
            EXPECT_EQ(header->resolution(), row.resolution);
            // Expected of each accepted row, whatever its fields, because the descriptors have a
            // fixed length.
            EXPECT_EQ(storage.tell(), 740);
            EXPECT_EQ(header->header().coding, RstHeader::CODING_MMR);
        } else {
            EXPECT_FALSE(header);
            EXPECT_EQ(raised, row.status == UNKNOWN_FORMAT ? 1 : row.status);
            if (row.status == UNKNOWN_FORMAT) {
                EXPECT_TRUE(log.all().empty());
            } else {
                // A cut file descriptor is reported where it is read.
                EXPECT_TRUE(log.has(row.status, row.keep == 100 ? "RstReadEdmicsMMRFileDesc::read()"
                                                                : "RstReadEdmicsMMR"));
            }
        }
    }
}

// Takes the MMR reader through to pixels: columns 2 to 4 set, then an empty line, the same picture
// as the first row of the RLC line table.
TEST(RstReadEdmicsMMR, DecodesBitReversedMmr) {
    ReportLog log;
    const Read r = read_file<RstReadEdmicsMMR>(mmr_descriptor(Mmr{}) + kMmrTwoLines);
    EXPECT_EQ(r.raised, 1);
    EXPECT_EQ(r.lines, (Lines{{0x38}, {0x00}}));
}

} // namespace edmicstest
