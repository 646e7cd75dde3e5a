/*
 * Builds small JPEG streams in memory and checks how they are read at each level: the marker
 * scanner, the segment readers, the header probe and the full decoder. Streams come from
 * jpegtest::encode; many tests take one apart with walk, edit its segments and put it back
 * together with assemble. A ReportRecorder collects failure reports while it is in scope, so a
 * refusal shows as a null result. With no recorder in scope the same report is thrown as an
 * RstStatus, so where a recorder is declared decides what a test sees.
 */
#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstLABColorType.h"
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/jpeg/RstJPEGMarkerScanner.h"
#include "compactpdf/rst/jpeg/RstReadJPEG.h"
#include "compactpdf/rst/jpeg/RstReadJPEG23.h"
#include "compactpdf/rst/jpeg/RstReadJPEGMarkerFrameHeader.h"
#include "compactpdf/rst/jpeg/RstReadJPEGMarkerHuffmanTable.h"
#include "compactpdf/rst/jpeg/RstReadJPEGMarkerHuffmanTableArray.h"
#include "compactpdf/rst/jpeg/RstReadJPEGMarkerQuantizationTable.h"
#include "compactpdf/rst/jpeg/RstReadJPEGMarkerQuantizationTableArray.h"
#include "compactpdf/rst/jpeg/RstReadJPEGMarkerScanHeader.h"

#include "tests/compactpdf/rst/jpeg/JpegTestUtil.h"
#include "tests/compactpdf/rst/ops/ReportRecorder.h"
#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using jpegtest::Image;
using jpegtest::Layout;
using rsttest::ReportRecorder;

// The mode picks the application segment, as the probe test's cases show: 1 gives JFIF, 4 gives
// G3FAX and 8 gives none. The header tests rely on this to steer a stream to one kind of reader.
std::vector<uint8_t> stream_of(const Image& im, uint32_t mode, int quality = 80) {
    return jpegtest::encode(im, jpegtest::stage_header(im.width, im.height, im.channels, quality), mode)
        .stream;
}

TEST(RstJPEGMarkerScanner, FillBytesStuffingAndFirstMarker) {
    // The scanner has to pass the stray 0x12, the stuffed pair FF 00 and the pair FF 01, then
    // treat the run of FF bytes as fill before C4. That marker code is at index 8, so the position
    // afterwards is 9.
    const uint8_t bytes[] = {0x12, 0xFF, 0x00, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0xC4, 0x00};
    ByteArrayInputStorage s(bytes, sizeof bytes);
    RstJPEGMarkerScanner scanner;
    EXPECT_EQ(scanner.next_marker(&s), 0xFFC4);
    // The status is not plain success although a marker was found, so callers have to look at the
    // returned marker and not take any status other than 1 as failure.
    EXPECT_EQ(scanner.status, REC_INVALID_ATTRIBUTE);
    EXPECT_EQ(s.tell(), 9);
    // Only the byte 0x00 remains, so the search runs off the end: the marker is 0 and the status
    // is a real error this time.
    EXPECT_EQ(scanner.next_marker(&s), 0);
    EXPECT_EQ(scanner.status, IO_ERROR);

    const uint8_t soi[] = {0xFF, 0xD8};
    ByteArrayInputStorage a(soi, 2);
    RstJPEGMarkerScanner first;
    EXPECT_EQ(first.first_marker(&a), 0xFFD8);
    EXPECT_EQ(first.status, 1);
    // first_marker does not search as next_marker does. SOI has to be the first two bytes, so one
    // byte in front of it is enough for a refusal.
    const uint8_t late[] = {0x00, 0xFF, 0xD8};
    ByteArrayInputStorage b(late, 3);
    RstJPEGMarkerScanner second;
    EXPECT_EQ(second.first_marker(&b), 0);
    EXPECT_EQ(second.status, INVALID_ATTRIBUTE);
}

// Each reader starts at the two length bytes, because the marker has already been consumed by
// then; the frame reader is handed its marker as an argument instead. A row holds one segment and
// the verdict expected for it.
TEST(RstReadJPEGMarkers, SegmentReadersAcceptAndRefuse) {
    struct Case {
        std::vector<uint8_t> bytes; // after the marker
        int kind;                   // 0 frame, 1 scan, 2 DQT, 3 DHT
        bool accepted;
        const char* why;
    };
    // Length 67 is 2 length bytes, 1 byte for precision and slot, and 64 one-byte values. The two
    // variants below change the declared length by one to show that it has to match the table
    // exactly.
    std::vector<uint8_t> dqt8 = {0, 67, 0x00};
    for (int i = 0; i < 64; ++i) {
        dqt8.push_back(static_cast<uint8_t>(i + 1));
    }
    std::vector<uint8_t> dqt66 = dqt8;
    dqt66[1] = 66;
    std::vector<uint8_t> dqt68 = dqt8;
    dqt68[1] = 68;
    // The extra byte makes the storage as long as the declared 68, so the refusal comes from the
    // length not fitting the table and not from running out of input.
    dqt68.push_back(0);
    // The accepted lengths follow from the contents. A frame header takes 8 + 3 per component, so
    // 17 for three; a scan header takes 6 + 2 per component, so 8 for one; a Huffman table takes 2
    // + 1 + 16 counts + 1 per symbol, so 20 for one symbol.
    const Case cases[] = {
        {{0, 17, 12, 0, 8, 0, 8, 3, 1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1}, 0, true, "SOF with P 12 and Nf 3"},
        {{0, 17, 16, 0, 8, 0, 8, 3, 1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1}, 0, false, "P 16"},
        {{0, 11, 8, 0, 8, 0, 8, 5, 1, 0x11, 0}, 0, false, "Nf 5"},
        {{0, 8, 1, 1, 0x44, 0, 63, 0}, 1, false, "Td/Ta 0x44"},
        {{0, 8, 1, 1, 0x00, 0, 63, 0}, 1, true, "Ss 0, Se 63, Ah/Al 0"},
        {{0, 8, 1, 1, 0x00, 0, 64, 0}, 1, false, "Se 64"},
        {dqt8, 2, true, "one 8-bit table"},
        {dqt66, 2, false, "length one short of the table"},
        {dqt68, 2, false, "length one beyond the table"},
        {{0, 20, 0x10, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}, 3, true, "one AC code"},
        {{0, 20, 0x10, 0, 1}, 3, false, "counts cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ByteArrayInputStorage s(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
        bool ok = false;
        switch (c.kind) {
        case 0: {
            RstReadJPEGMarkerFrameHeader f;
            ok = f.read(&s, 0xFFC0);
            break;
        }
        case 1: {
            RstReadJPEGMarkerScanHeader h;
            ok = h.read(&s);
            break;
        }
        case 2: {
            RstReadJPEGMarkerQuantizationTable q;
            ok = q.read(&s);
            break;
        }
        default: {
            RstReadJPEGMarkerHuffmanTable h;
            ok = h.read(&s);
            break;
        }
        }
        EXPECT_EQ(ok, c.accepted);
    }
}

// Reading a table segment and building the tables are separate steps: read() takes in the bytes,
// and tables(), ac_tables() and dc_tables() sort them into slots afterwards. Some faults therefore
// show only in the second step.
TEST(RstReadJPEGMarkers, TablesAreBuiltBySlot) {
    // One 8-bit table Tq 0 and one 16-bit table Tq 1 starting 00 10 00 0B; then Tq 5.
    std::vector<uint8_t> a = {0, 67, 0x00, 16, 11, 12};
    a.resize(69, 1);
    // The byte 0x11 means 16-bit values for slot 1, so the length is 2 + 1 + 128 = 131. The first
    // value, 00 10, is 16 and the second, 00 0B, is 11.
    std::vector<uint8_t> b = {0, 131, 0x11, 0x00, 0x10, 0x00, 0x0B};
    b.resize(133, 0);
    RstReadJPEGMarkerQuantizationTableArray q;
    ByteArrayInputStorage sa(a.data(), static_cast<int32_t>(a.size()));
    ByteArrayInputStorage sb(b.data(), static_cast<int32_t>(b.size()));
    ASSERT_TRUE(q.read(&sa));
    ASSERT_TRUE(q.read(&sb));
    const auto tables = q.tables();
    ASSERT_TRUE(tables);
    // The file stores values in zig-zag order and the built table in row order, eight to a row, so
    // the third value, 12, lands at index 1 * 8 + 0 = 8.
    EXPECT_EQ(tables->slots[0]->data[0], 16u);
    EXPECT_EQ(tables->slots[0]->data[1], 11u) << "zig-zag 1 is row 0, column 1";
    EXPECT_EQ(tables->slots[0]->data[8], 12u) << "zig-zag 2 is row 1, column 0";
    EXPECT_EQ(tables->slots[1]->data[0], 16u);
    EXPECT_EQ(tables->slots[1]->data[1], 11u);

    std::vector<uint8_t> c = {0, 67, 0x05};
    c.resize(69, 1);
    RstReadJPEGMarkerQuantizationTableArray q5;
    ByteArrayInputStorage sc(c.data(), static_cast<int32_t>(c.size()));
    ASSERT_TRUE(q5.read(&sc)) << "Tq 5 is read";
    // The recorder has to exist before tables() is called, since the bad slot number is reported
    // there and the report would otherwise be thrown.
    ReportRecorder recorder;
    q5.tables();
    ASSERT_EQ(recorder.all().size(), 1u);
    EXPECT_EQ(recorder.all()[0].status, INVALID_CODE);
    EXPECT_EQ(recorder.all()[0].text, "RstReadJPEGMarkerQuantizationTableArray::tables()");

    // One segment carries two tables of 18 bytes each, so the length is 2 + 18 + 18 = 38. The
    // first, 0x10, is AC table 0 with symbol 1; the second, 0x04, is DC table 4 with symbol 2.
    // Each has a single code of two bits.
    const std::vector<uint8_t> dht = {0,    38,   0x10, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                      0x01, 0x04, 0,    1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02};
    RstReadJPEGMarkerHuffmanTableArray h;
    ByteArrayInputStorage sd(dht.data(), static_cast<int32_t>(dht.size()));
    ASSERT_TRUE(h.read(&sd));
    const auto ac = h.ac_tables();
    const auto dc = h.dc_tables();
    ASSERT_TRUE(ac && dc);
    ASSERT_NE(ac->slots[0].get(), nullptr);
    // entry_of goes from a symbol to its entry. The only code has length 2, and codes of a length
    // are handed out from zero, so it is 00.
    const RstHuffmanCode& code = ac->slots[0]->entry(ac->slots[0]->entry_of(1));
    EXPECT_EQ(code.length, 2);
    EXPECT_EQ(code.code, 0);
    // An id outside the slots does not make dc_tables() fail: the result itself is there, with
    // empty slots, so a user of it has to check the slot it wants.
    for (const auto& slot : dc->slots) {
        EXPECT_EQ(slot.get(), nullptr) << "Th 4 is passed over";
    }
}

TEST(RstReadJPEG, ProbesChooseTheKindAndRefuseOthersSilently) {
    const Image grey = jpegtest::test_picture(20, 12, 1);
    const Image colour = jpegtest::test_picture(20, 12, 3);
    // Rewrites the version in the G3FAX segment, which is segment 1, right after SOI. It follows
    // the six identifier bytes, high byte first, so 1993 is stored as 07 C9.
    auto versioned = [&](int version) {
        Layout l = jpegtest::walk(stream_of(colour, 4));
        l.segments[1].payload[6] = static_cast<uint8_t>(version >> 8);
        l.segments[1].payload[7] = static_cast<uint8_t>(version);
        return assemble(l);
    };
    struct Case {
        std::vector<uint8_t> bytes;
        int samples;
        const RstColorType* type;
        int xres;
        bool found;
        const char* why;
    };
    const Case cases[] = {
        {stream_of(grey, 1), 1, RstColorType::gray(), 300, true, "JFIF grey"},
        {stream_of(colour, 1), 3, RstColorType::ycbcr(), 300, true, "JFIF YCbCr"},
        {stream_of(colour, 4), 3, RstLABColorType::itu_instance(), 300, true, "G3FAX"},
        {versioned(1993), 3, RstColorType::ycbcr(), 0, true, "G3FAX 1993: a plain JPEG, YCbCr"},
        {stream_of(colour, 8), 3, RstColorType::ycbcr(), 0, true, "no application segment: YCbCr"},
        {{0xFF, 0xD9, 0, 0}, 0, nullptr, 0, false, "not JPEG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ReportRecorder recorder;
        ByteArrayInputStorage s(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
        RstPrivateHeaderPtr<RstReadJPEGHeader> h(RstReadJPEG::private_header(&s));
        // The probe has to leave the storage at the start, found or not, so that whoever reads
        // next sees the whole stream.
        EXPECT_EQ(s.tell(), 0);
        if (!c.found) {
            EXPECT_EQ(h, nullptr);
            EXPECT_TRUE(recorder.all().empty()) << "refused without a report";
            continue;
        }
        ASSERT_NE(h, nullptr);
        const RstHeader& rh = h->rst_header();
        EXPECT_EQ(rh.width, 20);
        EXPECT_EQ(rh.height, 12);
        EXPECT_EQ(rh.bits_per_sample, 8);
        EXPECT_EQ(rh.samples_per_pixel, c.samples);
        EXPECT_EQ(rh.coding, RstHeader::CODING_JPEG);
        EXPECT_EQ(rh.color_type, c.type);
        EXPECT_EQ(h->x_resolution(), c.xres);
        EXPECT_TRUE(recorder.all().empty()) << "no failure";
        // The last status is left set even for a good stream, while the recorder stays empty. An
        // empty recorder is the sign of success here, not the last status.
        EXPECT_EQ(RstEnvironment::instance()->last_status(), REC_INVALID_ATTRIBUTE) << "the scanner's mark";
    }
}

// A JPEG file is read as decoders read it, with a JFIF segment or without: one component grey; three
// YCbCr, unless (without a JFIF segment) an Adobe segment says transform 0 or the components are named R,
// G and B, which makes them RGB; four CMYK, or YCCK (no colour type) under an Adobe segment of transform 2.
TEST(RstReadJPEG, AFileHasTheColoursDecodersGiveIt) {
    const Image grey = jpegtest::test_picture(20, 12, 1);
    const Image colour = jpegtest::test_picture(20, 12, 3);
    // JFIF payload: the identifier with its zero, version 1.1, unit 1 for dots per inch, 150 for
    // each density in two bytes, and no thumbnail.
    const jpegtest::Segment jfif{0xE0, 0, {'J', 'F', 'I', 'F', 0, 1, 1, 1, 0, 150, 0, 150, 0, 0}};
    // The transform is the last of the 12 payload bytes, after the identifier, a version and two
    // flag words.
    auto adobe = [](uint8_t transform) {
        return jpegtest::Segment{0xEE, 0, {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, transform}};
    };
    // The stream without application segments, with `segments` after SOI, its components renamed to ids
    // (frame and scan) and, for four, a fourth component added to the frame.
    auto file = [&](const Image& im, std::vector<jpegtest::Segment> segments, std::string ids = "",
                    bool fourth = false) {
        Layout l = jpegtest::walk(stream_of(im, 8));
        // Segment 0 is SOI and has to stay first, so the new segments go in behind it, in the
        // order given.
        l.segments.insert(l.segments.begin() + 1, segments.begin(), segments.end());
        for (jpegtest::Segment& seg : l.segments) {
            if (seg.marker == 0xC0) {
                for (size_t k = 0; k < ids.size(); ++k) {
                    // Component entries start at payload byte 6 and take 3 bytes each, the id
                    // first, so the second id is at 6 + 3 * 1 = 9. An empty ids string leaves the
                    // names alone.
                    seg.payload[6 + 3 * k] = static_cast<uint8_t>(ids[k]);
                }
                if (fourth) {
                    // Byte 5 is the component count. It has to change together with the appended
                    // entry (id 4, sampling 1 x 1, table 0), or the header would contradict
                    // itself. The scan keeps three components, as only the header is read here.
                    seg.payload[5] = 4;
                    seg.payload.insert(seg.payload.end(), {4, 0x11, 0});
                }
            } else if (seg.marker == 0xDA) {
                for (size_t k = 0; k < ids.size(); ++k) {
                    // The scan refers to components by id, so it has to be renamed along with the
                    // frame. Its entries are 2 bytes each after the count, putting the second id
                    // at 1 + 2 * 1 = 3.
                    seg.payload[1 + 2 * k] = static_cast<uint8_t>(ids[k]);
                }
            }
        }
        return assemble(l);
    };
    struct Case {
        std::vector<uint8_t> bytes;
        const RstColorType* type;
        const char* why;
    };
    const Case cases[] = {
        {file(grey, {}), RstColorType::gray(), "one component"},
        {file(colour, {}), RstColorType::ycbcr(), "three components, nothing said"},
        {file(colour, {adobe(1)}), RstColorType::ycbcr(), "Adobe, transform 1"},
        {file(colour, {adobe(0)}), RstColorType::rgb(), "Adobe, transform 0: RGB"},
        {file(colour, {}, "RGB"), RstColorType::rgb(), "components named R, G and B"},
        {file(colour, {adobe(1)}, "RGB"), RstColorType::ycbcr(), "Adobe transform 1 over the names"},
        {file(colour, {jfif}, "RGB"), RstColorType::ycbcr(), "JFIF: YCbCr whatever the names"},
        {file(colour, {jfif, adobe(0)}), RstColorType::ycbcr(), "JFIF: YCbCr whatever the Adobe segment"},
        {file(colour, {}, "", true), RstColorType::cmyk(), "four components: CMYK"},
        {file(colour, {jfif, adobe(0)}, "", true), RstColorType::cmyk(), "four under JFIF: still CMYK"},
        {file(colour, {adobe(2)}, "", true), nullptr, "four, Adobe transform 2: YCCK, no colour type"},
    };
    // No recorder is in scope, so a report from any of these streams would be thrown and fail the
    // test.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ByteArrayInputStorage s(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
        RstPrivateHeaderPtr<RstReadJPEGHeader> h(RstReadJPEG::private_header(&s));
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->rst_header().color_type, c.type);
    }
}

TEST(RstReadJPEG, DamagedStreamsAreReported) {
    const Image grey = jpegtest::test_picture(20, 12, 1);
    {
        SCOPED_TRACE("JFIF truncated inside DQT: the JFIF probe reports -13");
        const auto full = stream_of(grey, 1);
        const Layout l = jpegtest::walk(full);
        size_t cut = 0;
        for (const auto& s : l.segments) {
            if (s.marker == 0xDB) {
                // Ten bytes on from the segment's offset is still inside its 64 values, so the
                // stream ends in the middle of a table.
                cut = s.offset + 10;
            }
        }
        const std::vector<uint8_t> part(full.begin(), full.begin() + static_cast<long>(cut));
        ByteArrayInputStorage s(part.data(), static_cast<int32_t>(part.size()));
        // Without a recorder the report is thrown, so private_header must not return here.
        try {
            RstReadJPEG::private_header(&s);
            ADD_FAILURE() << "the failure is raised";
        } catch (const RstStatus& status) {
            EXPECT_EQ(status.status(), INVALID_ATTRIBUTE);
        }
        ReportRecorder recorder;
        // The throw may have left the storage part way through, so it is rewound before the second
        // attempt, which has a recorder and returns null instead.
        s.seek(0);
        EXPECT_EQ(RstReadJPEG::private_header(&s), nullptr);
        ASSERT_FALSE(recorder.all().empty());
        EXPECT_EQ(recorder.all()[0].status, INVALID_ATTRIBUTE) << "reported by the JFIF probe, first";
        EXPECT_EQ(recorder.all()[0].text, "RstReadJPEG::check_header()");
    }
    {
        SCOPED_TRACE("the same without JFIF: the plain header reports -13");
        const auto full = stream_of(grey, 8);
        const Layout l = jpegtest::walk(full);
        size_t cut = 0;
        for (const auto& s : l.segments) {
            if (s.marker == 0xDB) {
                cut = s.offset + 10;
            }
        }
        const std::vector<uint8_t> part(full.begin(), full.begin() + static_cast<long>(cut));
        ReportRecorder recorder;
        ByteArrayInputStorage s(part.data(), static_cast<int32_t>(part.size()));
        EXPECT_EQ(RstReadJPEG::private_header(&s), nullptr);
        // Exactly one report: the probes for the other kinds turn the stream down silently, and
        // only the plain reader complains.
        ASSERT_EQ(recorder.all().size(), 1u);
        EXPECT_EQ(recorder.all()[0].status, INVALID_ATTRIBUTE);
    }
    {
        SCOPED_TRACE("a tables-only stream read without completeness stops at EOI");
        Layout l = jpegtest::walk(stream_of(grey, 8));
        std::vector<jpegtest::Segment> kept;
        for (const auto& seg : l.segments) {
            // SOI, DQT and DHT are all that is kept, so the stream has tables but neither frame
            // nor scan.
            if (seg.marker == 0xD8 || seg.marker == 0xDB || seg.marker == 0xC4) {
                kept.push_back(seg);
            }
        }
        l.segments = kept;
        l.scan.clear();
        const auto bytes = assemble(l);
        ByteArrayInputStorage s(bytes.data(), static_cast<int32_t>(bytes.size()));
        // The false argument says that a complete header is not required. The tables can then be
        // used although no frame was read.
        RstReadJPEGHeader h(&s, false);
        EXPECT_EQ(h.status(), REC_INVALID_ATTRIBUTE);
        EXPECT_TRUE(h.quantization.tables());
        EXPECT_TRUE(h.huffman.dc_tables());
        EXPECT_FALSE(h.frame_read);
    }
}

TEST(RstReadJPEG, DamagedHeadersEndWithAVerdict) {
    const auto good = stream_of(jpegtest::test_picture(16, 16, 3), 1);
    const Layout l = jpegtest::walk(good);
    // Leaves out the entropy-coded data and the two bytes of EOI, so the damage below falls on
    // header bytes alone.
    const size_t headerEnd = good.size() - l.scan.size() - 2;
    // The fixed seed gives the same 400 damaged streams on each run, so a failure can be repeated.
    std::mt19937 rng(5);
    ReportRecorder recorder;
    int refused = 0;
    for (int trial = 0; trial < 400; ++trial) {
        std::vector<uint8_t> bytes = good;
        bytes[rng() % headerEnd] = static_cast<uint8_t>(rng());
        ByteArrayInputStorage s(bytes.data(), static_cast<int32_t>(bytes.size()));
        RstPrivateHeaderPtr<RstReadJPEGHeader> h(RstReadJPEG::private_header(&s));
        EXPECT_EQ(s.tell(), 0);
        // Many changes do no harm, such as another value in a quantization table, so the test asks
        // only that some streams are refused and that every trial comes to an end with the storage
        // rewound.
        refused += h == nullptr ? 1 : 0;
    }
    EXPECT_GT(refused, 0);
}

TEST(RstReadJPEG, ReaderDecodesAndTakesTablesFromAnOption) {
    const Image colour = jpegtest::test_picture(24, 20, 3);
    const auto bytes = stream_of(colour, 1, 90);
    const auto reference = jpegtest::decode(bytes);
    ASSERT_EQ(reference.read_status, 1);
    {
        ByteArrayInputStorage s(bytes.data(), static_cast<int32_t>(bytes.size()));
        RstRead* reader = RstReadJPEG::create(&s, nullptr, nullptr);
        ASSERT_NE(reader, nullptr);
        // This header describes what the reader delivers, not the file: the coding is raw because
        // the reader has already undone the JPEG.
        RstHeader h(reader);
        EXPECT_EQ(h.width, 24);
        EXPECT_EQ(h.height, 20);
        EXPECT_EQ(h.samples_per_pixel, 3);
        EXPECT_EQ(h.coding, RstHeader::CODING_RAW);
        EXPECT_EQ(h.color_type, RstColorType::ycbcr());
        std::vector<uint8_t> line(static_cast<size_t>(reader->line_bytes()));
        std::vector<uint8_t> all;
        // read() delivers one line and returns its byte count; zero or less ends the loop.
        for (int n = reader->read(line.data()); n > 0; n = reader->read(line.data())) {
            all.insert(all.end(), line.begin(), line.begin() + n);
        }
        EXPECT_EQ(all, reference.image.pixels);
        reader->reset();
        // A line is 24 pixels of 3 samples, so 72 bytes.
        ASSERT_EQ(reader->read(line.data()), 72);
        EXPECT_TRUE(std::equal(line.begin(), line.end(), reference.image.pixels.begin()))
            << "reset starts again";
        reader->release();
    }
    {
        SCOPED_TRACE("tables from a tables-only stream, as TIFF keeps them");
        Layout l = jpegtest::walk(bytes);
        Layout tablesOnly = l;
        std::vector<jpegtest::Segment> tablesSegs, imageSegs;
        for (const auto& seg : l.segments) {
            if (seg.marker == 0xDB || seg.marker == 0xC4) {
                tablesSegs.push_back(seg);
            } else {
                imageSegs.push_back(seg);
            }
        }
        // SOI went to imageSegs with everything that is not a table, so the tables stream needs
        // its own copy to start with.
        tablesOnly.segments = {l.segments[0]};
        tablesOnly.segments.insert(tablesOnly.segments.end(), tablesSegs.begin(), tablesSegs.end());
        tablesOnly.scan.clear();
        const auto tableBytes = assemble(tablesOnly);
        ByteArrayInputStorage ts(tableBytes.data(), static_cast<int32_t>(tableBytes.size()));
        RstReadJPEGHeader th(&ts, false);
        // The caller owns the option and lends it to create() below, so it is kept until the
        // reader has been released.
        std::unique_ptr<RstJPEGOption> option(th.create_option(nullptr));
        ASSERT_NE(option, nullptr);
        ASSERT_TRUE(option->tables);

        // What remains has a frame and a scan but no tables, so matching the reference pixels
        // shows that the option's tables were used.
        l.segments = imageSegs;
        const auto bare = assemble(l);
        ByteArrayInputStorage s(bare.data(), static_cast<int32_t>(bare.size()));
        ReportRecorder recorder;
        RstRead* reader = RstReadJPEG::create(&s, nullptr, option.get());
        ASSERT_NE(reader, nullptr);
        std::vector<uint8_t> line(static_cast<size_t>(reader->line_bytes()));
        std::vector<uint8_t> all;
        for (int n = reader->read(line.data()); n > 0; n = reader->read(line.data())) {
            all.insert(all.end(), line.begin(), line.begin() + n);
        }
        EXPECT_EQ(all, reference.image.pixels);
        reader->release();
    }
    {
        SCOPED_TRACE("a stream the stage refuses");
        std::vector<uint8_t> bad = bytes;
        Layout l = jpegtest::walk(bad);
        for (auto& seg : l.segments) {
            if (seg.marker == 0xC0) {
                // Byte 0 is the sample precision. The frame header reader accepts 12, as the
                // segment test shows, so this refusal comes from a later step, with INVALID_DATA.
                seg.payload[0] = 12;
            }
        }
        bad = assemble(l);
        ByteArrayInputStorage s(bad.data(), static_cast<int32_t>(bad.size()));
        ReportRecorder recorder;
        EXPECT_EQ(RstReadJPEG::create(&s, nullptr, nullptr), nullptr);
        ASSERT_FALSE(recorder.all().empty());
        EXPECT_EQ(recorder.all()[0].status, INVALID_DATA);
    }
    ReportRecorder recorder;
    EXPECT_EQ(RstReadJPEG::create(nullptr, nullptr, nullptr), nullptr);
    ASSERT_EQ(recorder.all().size(), 1u);
    EXPECT_EQ(recorder.all()[0].text, "RstReadJPEG::create()");
}

// Tables kept apart from the image (as TIFF keeps them) with a DC table the decoder refuses (a symbol past
// 15): the reader is refused through the environment's own observer, which throws, and nothing made on the
// way (the table context, the tables built before) may be left behind. The sanitizer build checks leaks.
TEST(RstReadJPEG, RefusedOptionTablesLeaveNothingBehindWhenTheReportThrows) {
    const auto bytes = stream_of(jpegtest::test_picture(16, 16, 3), 1, 90);
    Layout l = jpegtest::walk(bytes);
    Layout tablesOnly = l;
    std::vector<jpegtest::Segment> tablesSegs, imageSegs;
    for (const auto& seg : l.segments) {
        (seg.marker == 0xDB || seg.marker == 0xC4 ? tablesSegs : imageSegs).push_back(seg);
    }
    bool damaged = false;
    for (auto& seg : tablesSegs) {
        // DHT payload: class and id, 16 counts, then the symbols. The first DC table gets symbol 0xFF.
        if (seg.marker == 0xC4 && !damaged && (seg.payload[0] >> 4) == 0) {
            // The symbols start after 1 byte of class and id and 16 counts, at index 17. A DC
            // symbol gives a number of bits, and 0xFF is far past the limit of 15.
            seg.payload[17] = 0xFF;
            damaged = true;
        }
    }
    ASSERT_TRUE(damaged);
    tablesOnly.segments = {l.segments[0]};
    tablesOnly.segments.insert(tablesOnly.segments.end(), tablesSegs.begin(), tablesSegs.end());
    tablesOnly.scan.clear();
    const auto tableBytes = assemble(tablesOnly);
    ByteArrayInputStorage ts(tableBytes.data(), static_cast<int32_t>(tableBytes.size()));
    RstReadJPEGHeader th(&ts, false);
    std::unique_ptr<RstJPEGOption> option(th.create_option(nullptr));
    ASSERT_NE(option, nullptr);
    // The damaged table still passes the header reader and gets into the option, so the refusal
    // has to come from create().
    ASSERT_TRUE(option->tables);

    l.segments = imageSegs;
    const auto bare = assemble(l);
    ByteArrayInputStorage s(bare.data(), static_cast<int32_t>(bare.size()));
    // No recorder is declared in this test, which is what makes the report throw from inside
    // create(). The release is there only so that a reader returned against expectation is not
    // leaked.
    EXPECT_THROW(
        {
            RstRead* reader = RstReadJPEG::create(&s, nullptr, option.get());
            if (reader != nullptr) {
                reader->release();
            }
        },
        RstStatus);
}

} // namespace
