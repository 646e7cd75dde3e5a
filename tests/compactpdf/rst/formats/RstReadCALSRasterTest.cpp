/*
 * Builds the 2048-byte text header of a CALS raster file and checks what the reader takes from it,
 * which headers it refuses, and how a page ends when its code is too short. Cals holds the records
 * that tests alter and cals_header() lays them out. The header tests call private_header() on
 * those bytes alone; the last test appends code behind the header and reads the page through
 * create().
 */
#include "compactpdf/rst/formats/RstReadCALSRaster.h"
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "tests/compactpdf/rst/formats/FormatsTestSupport.h"
#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"
#include "compactpdf/rst/framework/RstRootPtr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace formatstest;

// The records a test may alter, each as its full text with the key. Unaltered they make a valid
// header of 2550 x 3300 pixels at density 300.
struct Cals {
    std::string first = "srcdocid: NONE";
    std::string second = "dstdocid: NONE";
    std::string rtype = "rtype: 1";
    std::string rorient = "rorient: 000,270";
    std::string rpelcnt = "rpelcnt: 002550,003300";
    std::string rdensty = "rdensty: 0300";
    std::string notes = "notes: NONE";
};

std::vector<uint8_t> cals_header(const Cals& c) {
    // A record is found by its position, so the order matters: the notes are record 10 and start
    // at byte 1280. The five strings not given here are empty and turn into records of spaces.
    const std::string records[16] = {c.first,        c.second,       "txtfilid: NONE", "figid: NONE",
                                     "srcgph: NONE", "doccls: NONE", c.rtype,          c.rorient,
                                     c.rpelcnt,      c.rdensty,      c.notes};
    std::vector<uint8_t> out;
    for (const std::string& r : records) {
        std::string padded = r;
        // Pads to the record size, and would cut a longer text, so that 16 records always make
        // 2048 bytes.
        padded.resize(128, ' ');
        out.insert(out.end(), padded.begin(), padded.end());
    }
    return out;
}

TEST(RstReadCALSRaster, HeaderChecks) {
    struct Row {
        const char* why;
        Cals cals;
        size_t keep; // bytes of the header kept
        int32_t status;
    };
    auto with = [](auto change) {
        Cals c;
        change(c);
        return c;
    };
    // The first two keys decide whether a file is CALS at all. 200 bytes end inside the second
    // record, so the file is not recognised; 256 bytes hold both keys, so it is, and the lack of
    // the rest is an error. The width of twenty digits does not fit 64 bits and must still be
    // refused as a width.
    const Row rows[] = {
        {"the plain header", Cals{}, 2048, 1},
        {"rorient 090,090 is valid", with([](Cals& c) { c.rorient = "rorient: 090,090"; }), 2048, 1},
        {"second key missing: not CALS", with([](Cals& c) { c.second = "dstdoc: NONE"; }), 2048,
         UNKNOWN_FORMAT},
        {"shorter than two records: not CALS", Cals{}, 200, UNKNOWN_FORMAT},
        {"keys present but the rest cut short", Cals{}, 256, IO_ERROR},
        {"raster type 0", with([](Cals& c) { c.rtype = "rtype: 0"; }), 2048, INVALID_ATTRIBUTE},
        {"raster type 5", with([](Cals& c) { c.rtype = "rtype: 5"; }), 2048, INVALID_ATTRIBUTE},
        {"pel path 45", with([](Cals& c) { c.rorient = "rorient: 045,270"; }), 2048, INVALID_ATTRIBUTE},
        {"line progression 180", with([](Cals& c) { c.rorient = "rorient: 000,180"; }), 2048,
         INVALID_ATTRIBUTE},
        {"width 0", with([](Cals& c) { c.rpelcnt = "rpelcnt: 0,100"; }), 2048, INVALID_WIDTH},
        {"negative height", with([](Cals& c) { c.rpelcnt = "rpelcnt: 100,-100"; }), 2048, INVALID_HEIGHT},
        {"no height at all", with([](Cals& c) { c.rpelcnt = "rpelcnt: 100"; }), 2048, INVALID_HEIGHT},
        {"a width of many digits", with([](Cals& c) { c.rpelcnt = "rpelcnt: 99999999999999999999,1"; }), 2048,
         INVALID_WIDTH},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ReportLog log;
        std::vector<uint8_t> bytes = cals_header(row.cals);
        bytes.resize(row.keep);
        ByteArrayInputStorage storage(bytes.data(), static_cast<int32_t>(bytes.size()));
        RstPrivateHeaderPtr<RstReadCALSRasterHeader> header;
        const int32_t raised =
            raised_status([&] { header.reset(RstReadCALSRaster::private_header(&storage)); });
        // The rows that succeed leave size and density alone, so the values of the plain header
        // hold for each of them.
        if (row.status == 1) {
            ASSERT_TRUE(header);
            EXPECT_EQ(header->width(), 2550);
            EXPECT_EQ(header->height(), 3300);
            EXPECT_EQ(header->density(), 300);
        } else if (row.status == UNKNOWN_FORMAT) {
            // For a file that is not CALS, private_header() raises nothing, logs nothing and
            // returns null. The status in the table only marks these rows.
            EXPECT_EQ(raised, 1);
            EXPECT_FALSE(header);
            EXPECT_TRUE(log.all().empty());
        } else {
            EXPECT_EQ(raised, row.status);
            EXPECT_TRUE(log.has(row.status, "RstReadCALSRaster"));
        }
    }
}

TEST(RstReadCALSRaster, BitOrderFromTheNotes) {
    const std::string up = "This file is written by up bit ordering in a byte.";
    const std::string down = "This file is written by down bit ordering in a byte.";
    struct Row {
        std::string notes;
        // 1 for up, 0 for down, 2 when the notes hold neither sentence.
        int32_t order;
    };
    // The row with both sentences shows that up wins even when down comes first. Its text is 110
    // characters long, so it fits the 128-byte record uncut.
    const Row rows[] = {
        {"notes: " + up, 1}, {"notes: " + down, 0}, {"notes: " + down + " " + up, 1}, {"notes: NONE", 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.notes);
        Cals c;
        c.notes = row.notes;
        const std::vector<uint8_t> bytes = cals_header(c);
        ByteArrayInputStorage storage(bytes.data(), static_cast<int32_t>(bytes.size()));
        RstPrivateHeaderPtr<RstReadCALSRasterHeader> header(RstReadCALSRaster::private_header(&storage));
        ASSERT_TRUE(header);
        EXPECT_EQ(header->bit_order(), row.order);
    }
}

// A header may announce millions of lines over a few bytes of code. Once the code has run out the reader
// reports it once and makes the remaining lines white without decoding each (this page took half a minute,
// a report per line, when every missing line was decoded from nothing).
TEST(RstReadCALSRaster, CodeThatRunsOutEndsTheDecodingOnce) {
    Cals c;
    c.rpelcnt = "rpelcnt: 000016,9000002";
    std::vector<uint8_t> bytes = cals_header(c);
    // 16 bytes of V0 codes (bit 1): 128 white lines, then nothing.
    bytes.insert(bytes.end(), 16, 0xFF);
    ASSERT_EQ(bytes.size(), 2048u + 16u);
    ReportLog log;
    ByteArrayInputStorage storage(bytes.data(), static_cast<int32_t>(bytes.size()));
    RstRead* reader = nullptr;
    ASSERT_EQ(raised_status([&] { reader = RstReadCALSRaster::create(&storage, nullptr, 3); }), 1);
    ASSERT_NE(reader, nullptr);
    RstRootPtr hold(reader);
    RstHeader h(reader);
    EXPECT_EQ(h.height, 9000002);
    std::vector<uint8_t> line(static_cast<size_t>(reader->line_bytes()));
    int32_t lines = 0;
    bool allWhite = true;
    const auto start = std::chrono::steady_clock::now();
    while (reader->read(line.data()) > 0) {
        ++lines;
        // A line of 16 pixels is two bytes, and a 0 bit is white.
        allWhite = allWhite && line[0] == 0 && line[1] == 0;
    }
    const auto took = std::chrono::steady_clock::now() - start;
    // The page keeps its announced height: 128 lines come from the code and the other 8999874 are
    // filled in.
    EXPECT_EQ(lines, 9000002);
    EXPECT_TRUE(allWhite);
    // The single report belongs to the first line without code, the 129th counted from 1; the
    // lines after it must add none.
    ASSERT_EQ(log.all().size(), 1u);
    EXPECT_EQ(log.all()[0].status, REC_INVALID_CODE);
    EXPECT_EQ(log.all()[0].text, "RstDecodeMMR::read() - unexpected EOF around 1th pixel in 129th line.");
    // This is elapsed time, not processor time, so the limit has to leave room for a busy machine.
    EXPECT_LT(took, std::chrono::seconds(15));
}

} // namespace
