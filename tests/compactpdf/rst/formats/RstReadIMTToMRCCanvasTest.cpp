/*
 * Builds little-endian record streams in memory and checks how they become an RstMRCCanvas or a
 * thumbnail reader. A stream is a 28-byte head, records of 96 bytes and an end mark with a count;
 * the pixels lie in a second storage that the records point into by offset and length.
 * private_header() reads the records, create() turns them into canvas objects, and the objects
 * open their data later, when image() or mask() is called. Doubtful values pass the first stage as
 * recoverable and may then be refused by the conversion.
 */
#include "compactpdf/rst/formats/RstReadIMTToMRCCanvas.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/formats/RstReadIMTHeader.h"
#include "compactpdf/rst/formats/RstReadIMTThumb.h"
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"
#include "compactpdf/rst/framework/RstRootPtr.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/mrc/RstMRCCanvas.h"
#include "tests/compactpdf/rst/formats/FormatsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace imtreadtest {

using namespace formatstest;

// One object record as the PDF reader writes it: the 24 words, with a, b, c, d as floats.
struct Record {
    // The kinds used here are 1 image, 2 mask for the image after it, 3 mask painted in a colour,
    // 4 filled rectangle, 6 thumbnail and 7 bilevel image. Kind 5 serves as an unknown one.
    uint32_t kind = 1;
    uint32_t x = 0, y = 0, w = 0, h = 0; // IMS rectangle
    uint32_t width = 2, height = 2;
    // 0 leaves the length of a stored row to the width and the samples.
    uint32_t rowBytes = 0;
    // 1 to 3 come out as raw, 16 as MH, 17 as MMR and 32 as JPEG; 4 serves as an unknown coding.
    uint32_t coding = 1;
    uint32_t colourKind = 16;
    // The colour of painted objects starts at index 3: one value for grey, three for RGB.
    uint32_t bytes[6] = {0, 0, 0, 0, 0, 0}; // words 10 to 15
    uint32_t length = 0, offset = 0;
    // Placement of the .imt form: a is the width, d the negative height, e the left edge and f the
    // edge below the last row. The defaults cover columns 0 to 1 and rows 0 to 1.
    float a = 2.0f, b = 0.0f, c = 0.0f, d = -2.0f;
    int32_t e = 0, f = 2;
};

void put_float(std::vector<uint8_t>& out, float v) {
    uint32_t bits;
    // Copies the bit pattern, so the float is stored as a 32-bit word and not converted to an
    // integer.
    std::memcpy(&bits, &v, 4);
    put_le32(out, bits);
}

// The order of the calls is the record layout: 10 words, 6 byte values, length and offset, 4
// floats and 2 integers make 24 words or 96 bytes. The cut positions in the probe table depend on
// it.
void put_record(std::vector<uint8_t>& out, const Record& r) {
    for (uint32_t v : {r.kind, r.x, r.y, r.w, r.h, r.width, r.height, r.rowBytes, r.coding, r.colourKind})
        put_le32(out, v);
    for (uint32_t v : r.bytes)
        put_le32(out, v);
    put_le32(out, r.length);
    put_le32(out, r.offset);
    for (float v : {r.a, r.b, r.c, r.d})
        put_float(out, v);
    // The cast keeps the two's complement pattern, so negative positions survive.
    put_le32(out, static_cast<uint32_t>(r.e));
    put_le32(out, static_cast<uint32_t>(r.f));
}

struct Stream {
    uint32_t magic = 0x746D692E; // ".imt"
    uint32_t version = 0x00010000;
    // The first two words become the canvas width and height. The probe accepts 0 in the first and
    // 5 in the last as recoverable.
    uint32_t head[5] = {100, 80, 600, 600, 1};
    std::vector<Record> records;
    // The end record counts itself, so a stream with one object must say 2.
    int endCount = -1; // -1: records + 1
};

// With one record the result has 28 + 96 + 8 = 132 bytes. Nothing is checked here, so tests can
// build streams that contradict themselves.
std::vector<uint8_t> build(const Stream& s) {
    std::vector<uint8_t> out;
    put_le32(out, s.magic);
    put_le32(out, s.version);
    for (uint32_t v : s.head)
        put_le32(out, v);
    for (const Record& r : s.records)
        put_record(out, r);
    put_le32(out, 0xDEADFEED);
    put_le32(out, s.endCount < 0 ? static_cast<uint32_t>(s.records.size() + 1)
                                 : static_cast<uint32_t>(s.endCount));
    return out;
}

// A 2 x 2 grey image at data offset 4 (rows 10 20 / 30 40) with its placement.
Record grey_image() {
    Record r;
    // 2 x 2 samples of one byte each.
    r.length = 4;
    r.offset = 4;
    return r;
}

// Offset 4 gives the rows 10 20 / 30 40, offset 6 gives 30 40 / 0x80 0x40, and offset 8 gives the
// two bytes used as mask code. The 0xEE bytes in front show up if an offset is ignored.
const std::vector<uint8_t> kData = {0xEE, 0xEE, 0xEE, 0xEE, 10, 20, 30, 40, 0x80, 0x40, 0xFF, 0xFF};

// A stream with another magic or version is answered by a silent null. Broken structure raises a
// status and is reported. Odd values in a complete structure still give a header, whose status
// carries the warning.
TEST(RstReadIMTToMRCCanvas, ProbeTable) {
    struct Row {
        const char* why;
        std::vector<uint8_t> bytes;
        int32_t raised;   // status raised by the probe (1: none)
        std::string text; // the report's text
        bool header;      // a header is answered
        int32_t status;   // its status
    };
    auto stream = [](auto change) {
        Stream s;
        s.records = {grey_image()};
        change(s);
        return build(s);
    };
    auto cut = [](std::vector<uint8_t> v, size_t n) {
        v.resize(n);
        return v;
    };
    const std::vector<uint8_t> good = stream([](Stream&) {});
    // The good stream is cut around its boundaries: 27 is one byte short of the head, 28 + 40 and
    // 28 + 80 fall inside the record, 28 + 96 removes the end record, and 4 bytes more leave its
    // mark without the count. The text stays empty for recoverable rows because it is compared
    // only when a status is raised.
    const Row rows[] = {
        {"one image record", good, 1, "", true, 1},
        {"the .ims form", stream([](Stream& s) { s.magic = 0x736D692E; }), 1, "", true, 1},
        {"another magic is not a record stream", stream([](Stream& s) { s.magic = 0x46445025; }), 1, "",
         false, 0},
        {"another version", stream([](Stream& s) { s.version = 0x00020000; }), 1, "", false, 0},
        {"fewer than 28 bytes", cut(good, 27), IO_ERROR, "RstReadIMSHeaderCore::init()", false, 0},
        {"head and end record only", stream([](Stream& s) { s.records.clear(); }), INVALID_DATA,
         "RstReadIMTToMRCCanvas::private_header()", false, 0},
        {"record cut within its first 68 bytes", cut(good, 28 + 40), IO_ERROR,
         "RstReadIMSHeaderCore::first_object()", false, 0},
        {"record cut within its placement", cut(good, 28 + 80), IO_ERROR,
         "RstReadIMTHeader::set_position_and_ctm", false, 0},
        {"no end record", cut(good, 28 + 96), IO_ERROR, "RstReadIMSHeaderCore::first_object()", false, 0},
        {"end record without its count", cut(good, 28 + 96 + 4), IO_ERROR,
         "RstReadIMSHeaderCore::first_object()", false, 0},
        {"end count wrong", stream([](Stream& s) { s.endCount = 5; }), INVALID_DATA,
         "RstReadIMSHeaderCore::first_object()", false, 0},
        {"end count counting only the objects", stream([](Stream& s) { s.endCount = 1; }), INVALID_DATA,
         "RstReadIMSHeaderCore::first_object()", false, 0},
        {"a byte value of 300 is recoverable", stream([](Stream& s) { s.records[0].bytes[2] = 300; }), 1, "",
         true, REC_INVALID_ATTRIBUTE},
        {"page width 0 is recoverable", stream([](Stream& s) { s.head[0] = 0; }), 1, "", true,
         REC_INVALID_ATTRIBUTE},
        {"page type 5 is recoverable", stream([](Stream& s) { s.head[4] = 5; }), 1, "", true,
         REC_INVALID_ATTRIBUTE},
        {"unknown kind is recoverable", stream([](Stream& s) { s.records[0].kind = 5; }), 1, "", true,
         REC_INVALID_ATTRIBUTE},
        {"unknown coding is recoverable", stream([](Stream& s) { s.records[0].coding = 4; }), 1, "", true,
         REC_INVALID_ATTRIBUTE},
        {"image width 0 is recoverable", stream([](Stream& s) { s.records[0].width = 0; }), 1, "", true,
         REC_INVALID_ATTRIBUTE},
        {"image height beyond the integers is recoverable",
         stream([](Stream& s) { s.records[0].height = 0x80000000u; }), 1, "", true, REC_INVALID_ATTRIBUTE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ReportLog log;
        ByteArrayInputStorage storage(row.bytes.data(), static_cast<int32_t>(row.bytes.size()));
        RstPrivateHeaderPtr<RstReadIMTHeader> header;
        const int32_t raised =
            raised_status([&] { header.reset(RstReadIMTToMRCCanvas::private_header(&storage)); });
        EXPECT_EQ(raised, row.raised);
        if (row.raised != 1) {
            EXPECT_TRUE(log.has(row.raised, row.text));
        }
        ASSERT_EQ(static_cast<bool>(header), row.header);
        if (row.header) {
            EXPECT_EQ(header->status(), row.status);
            // Recoverable values are reported although nothing is raised, so a caller has to look
            // at the header's status as well.
            if (row.status == REC_INVALID_ATTRIBUTE) {
                EXPECT_TRUE(log.has(REC_INVALID_ATTRIBUTE, "RstReadIMSHeaderCore::init()"));
            }
        } else if (row.raised == 1) {
            EXPECT_TRUE(log.all().empty()); // not a record stream: silent
        }
    }
}

// The picture is declared as 7 x 5 while the data length stays 4. The probe accepts this, because
// the size is compared with the data only when the canvas is made.
TEST(RstReadIMTToMRCCanvas, RecordHeaderFollowsColourKindAndCoding) {
    struct Row {
        const char* why;
        uint32_t colourKind, coding;
        const RstColorType* type;
        int32_t bits, samples, headerCoding;
    };
    const Row rows[] = {
        {"bilevel, 0 white", 1, 17, RstColorType::gray_reverse(), 1, 1, RstHeader::CODING_MMR},
        {"bilevel, 0 black", 2, 16, RstColorType::gray(), 1, 1, RstHeader::CODING_MH},
        {"DeviceGray", 16, 1, RstColorType::gray(), 8, 1, RstHeader::CODING_RAW},
        {"CalRGB JPEG", 33, 32, RstColorType::rgb(), 8, 3, RstHeader::CODING_JPEG},
        {"YCbCr", 38, 3, RstColorType::ycbcr(), 8, 3, RstHeader::CODING_RAW},
        {"DeviceCMYK", 48, 1, RstColorType::cmyk(), 8, 4, RstHeader::CODING_RAW},
        {"unknown colour kind", 7, 2, RstColorType::unknown(), 8, 0, RstHeader::CODING_RAW},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ReportLog log;
        Stream s;
        Record r = grey_image();
        r.colourKind = row.colourKind;
        r.coding = row.coding;
        r.width = 7;
        r.height = 5;
        s.records = {r};
        const std::vector<uint8_t> bytes = build(s);
        ByteArrayInputStorage storage(bytes.data(), static_cast<int32_t>(bytes.size()));
        RstPrivateHeaderPtr<RstReadIMTHeader> header(RstReadIMTToMRCCanvas::private_header(&storage));
        ASSERT_TRUE(header);
        // at() throws on an empty record list, where indexing would be undefined.
        const RstHeader& h = header->records().at(0).header;
        EXPECT_EQ(h.width, 7);
        EXPECT_EQ(h.height, 5);
        EXPECT_EQ(h.color_type, row.type);
        EXPECT_EQ(h.bits_per_sample, row.bits);
        EXPECT_EQ(h.samples_per_pixel, row.samples);
        EXPECT_EQ(h.coding, row.headerCoding);
    }
}

// Takes ownership: the reader is destroyed on return and must not be used afterwards. This suits
// readers fresh from image(), mask() or the thumbnail factory.
std::vector<std::vector<uint8_t>> lines_of(RstRead* reader) {
    RstRootPtr hold(reader);
    return read_all(reader);
}

// The canvas of the stream over kData. The data storage outlives every canvas: the objects read it later.
RstMRCCanvas* canvas_of(const Stream& s) {
    // The stream and its storage end with this function, so the canvas cannot go back to the
    // records once it is returned.
    const std::vector<uint8_t> bytes = build(s);
    ByteArrayInputStorage records(bytes.data(), static_cast<int32_t>(bytes.size()));
    static ByteArrayInputStorage data(kData.data(), static_cast<int32_t>(kData.size()));
    return RstReadIMTToMRCCanvas::create(&records, &data, nullptr);
}

TEST(RstReadIMTToMRCCanvas, ImagePlacedByTheMatrixReadsItsData) {
    ReportLog log;
    Stream s;
    Record r = grey_image();
    r.a = 200.4f;
    r.d = -150.6f;
    r.e = 10;
    r.f = 400;
    s.records = {r};
    std::unique_ptr<RstMRCCanvas> canvas(canvas_of(s));
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->width, 100);
    EXPECT_EQ(canvas->height, 80);
    // The first record is not a bilevel image, so the background is 8-bit grey white.
    EXPECT_EQ(canvas->background().values, std::vector<uint8_t>{255});
    EXPECT_EQ(canvas->background().color_type, RstColorType::gray());
    ASSERT_EQ(canvas->objects.size(), 1u);
    const RstMRCCanvas::MRCObject* o = canvas->objects[0];
    EXPECT_EQ(o->left, 10);
    EXPECT_EQ(o->right, 209);
    EXPECT_EQ(o->top, 249);
    EXPECT_EQ(o->bottom, 399);
    // The checked cast tests the kind of object as well: no mask was given, so it has to be an
    // unmasked image.
    auto* image = dynamic_cast<RstMRCCanvas::UnmaskedImage*>(canvas->objects[0]);
    ASSERT_NE(image, nullptr);
    const auto lines = lines_of(image->image());
    EXPECT_EQ(lines, (std::vector<std::vector<uint8_t>>{{10, 20}, {30, 40}}));
}

// Objects over bytes in memory share them: each reads its own range, and the canvas reads on after the
// data storage and the caller's share of the bytes are gone.
TEST(RstReadIMTToMRCCanvas, ObjectsOverSharedBytesOutliveTheDataStorage) {
    ReportLog log;
    Stream s;
    Record second = grey_image();
    second.offset = 6; // rows 30 40 / 0x80 0x40
    s.records = {grey_image(), second};
    const std::vector<uint8_t> bytes = build(s);
    ByteArrayInputStorage records(bytes.data(), static_cast<int32_t>(bytes.size()));
    std::unique_ptr<RstMRCCanvas> canvas;
    {
        // The storage and this share of the bytes both end with the block. The canvas can read on
        // only through the share handed to create() as its last argument.
        auto page = std::make_shared<const std::vector<uint8_t>>(kData);
        ByteArrayInputStorage data(page->data(), static_cast<int32_t>(page->size()));
        canvas.reset(RstReadIMTToMRCCanvas::create(&records, &data, nullptr, page));
    }
    ASSERT_TRUE(canvas);
    ASSERT_EQ(canvas->objects.size(), 2u);
    auto* first = dynamic_cast<RstMRCCanvas::UnmaskedImage*>(canvas->objects[0]);
    auto* other = dynamic_cast<RstMRCCanvas::UnmaskedImage*>(canvas->objects[1]);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(other, nullptr);
    // The second object is read first, to show that neither depends on the other having been read.
    EXPECT_EQ(lines_of(other->image()), (std::vector<std::vector<uint8_t>>{{30, 40}, {0x80, 0x40}}));
    EXPECT_EQ(lines_of(first->image()), (std::vector<std::vector<uint8_t>>{{10, 20}, {30, 40}}));
}

// With the .ims magic the rectangle counts and the matrix does not: columns 5 to 5 + 20 - 1 = 24
// and rows 7 to 7 + 30 - 1 = 36. The default matrix would give 0 to 1 both ways.
TEST(RstReadIMTToMRCCanvas, ImsFormPlacesByTheRectangle) {
    ReportLog log;
    Stream s;
    s.magic = 0x736D692E;
    Record r = grey_image();
    r.x = 5;
    r.y = 7;
    r.w = 20;
    r.h = 30;
    s.records = {r};
    std::unique_ptr<RstMRCCanvas> canvas(canvas_of(s));
    ASSERT_TRUE(canvas);
    ASSERT_EQ(canvas->objects.size(), 1u);
    EXPECT_EQ(canvas->objects[0]->left, 5);
    EXPECT_EQ(canvas->objects[0]->right, 24);
    EXPECT_EQ(canvas->objects[0]->top, 7);
    EXPECT_EQ(canvas->objects[0]->bottom, 36);
}

// No shared bytes are handed over here, so both objects read through the one data storage and have
// to restore their own position before each line.
TEST(RstReadIMTToMRCCanvas, ObjectsOfOneStorageReadIndependently) {
    ReportLog log;
    Stream s;
    Record second = grey_image();
    second.offset = 6; // rows 30 40 / 0x80 0x40
    s.records = {grey_image(), second};
    std::unique_ptr<RstMRCCanvas> canvas(canvas_of(s));
    ASSERT_TRUE(canvas);
    ASSERT_EQ(canvas->objects.size(), 2u);
    // image() hands over a new reader that the caller must free. Both holders stay alive together
    // so that the reads below can alternate.
    RstRootPtr first(static_cast<RstMRCCanvas::UnmaskedImage*>(canvas->objects[0])->image());
    RstRootPtr other(static_cast<RstMRCCanvas::UnmaskedImage*>(canvas->objects[1])->image());
    auto* a = first.get_as<RstRead>();
    auto* b = other.get_as<RstRead>();
    uint8_t line[2];
    // Interleaved reads: each object keeps its own position in the shared storage.
    ASSERT_EQ(a->read(line), 2);
    EXPECT_EQ(line[0], 10);
    ASSERT_EQ(b->read(line), 2);
    EXPECT_EQ(line[0], 30);
    ASSERT_EQ(a->read(line), 2);
    EXPECT_EQ(line[0], 30);
    ASSERT_EQ(b->read(line), 2);
    EXPECT_EQ(line[0], 0x80);
}

// Four records become three objects: the mask joins the image after it, while the painted mask and
// the rectangle each become a mask with a colour.
TEST(RstReadIMTToMRCCanvas, MaskAndColourKinds) {
    ReportLog log;
    Record mask = grey_image();
    mask.kind = 2;
    mask.colourKind = 1;
    mask.coding = 17; // MMR, left coded
    mask.offset = 8;
    mask.length = 2;
    // Copies the MMR data range but changes what the colour kind means: in kind 3 it describes the
    // paint, and the mask itself is bilevel whatever it says.
    Record stencil = mask;
    stencil.kind = 3;
    stencil.colourKind = 16; // painted in grey 77
    stencil.bytes[3] = 77;
    // Needs no data, since length and offset stay 0. The 2 x 2 area starts at column 3 and ends at
    // row 9 - 1 = 8.
    Record rect;
    rect.kind = 4;
    rect.colourKind = 32;
    rect.bytes[3] = 255;
    rect.bytes[4] = 0;
    rect.bytes[5] = 0;
    rect.e = 3;
    rect.f = 9;
    Stream s;
    s.records = {mask, grey_image(), stencil, rect};
    std::unique_ptr<RstMRCCanvas> canvas(canvas_of(s));
    ASSERT_TRUE(canvas);
    RstMRCCanvas::ObjectCounter counter;
    counter.count(*canvas);
    EXPECT_EQ(counter.masked_images, 1); // the mask and its image make one object
    EXPECT_EQ(counter.masked_colors, 2);
    EXPECT_EQ(counter.unmasked_images, 0);
    ASSERT_EQ(canvas->objects.size(), 3u);

    auto* masked = static_cast<RstMRCCanvas::MaskedImage*>(canvas->objects[0]);
    // The mask readers are asked for their headers alone; their code is not decoded here.
    RstRootPtr maskReader(masked->mask());
    const RstHeader mh(maskReader.get());
    EXPECT_EQ(mh.coding, RstHeader::CODING_MMR);
    EXPECT_EQ(mh.bits_per_sample, 1);
    EXPECT_EQ(lines_of(masked->image()), (std::vector<std::vector<uint8_t>>{{10, 20}, {30, 40}}));

    auto* painted = static_cast<RstMRCCanvas::MaskedColor*>(canvas->objects[1]);
    EXPECT_EQ(painted->color().values, std::vector<uint8_t>{77});
    EXPECT_EQ(painted->color().color_type, RstColorType::gray());
    RstRootPtr stencilReader(painted->mask());
    EXPECT_EQ(RstHeader(stencilReader.get()).color_type, RstColorType::gray_reverse());

    auto* red = static_cast<RstMRCCanvas::MaskedColor*>(canvas->objects[2]);
    EXPECT_EQ(red->color().values, (std::vector<uint8_t>{255, 0, 0}));
    EXPECT_EQ(red->color().color_type, RstColorType::rgb());
    EXPECT_EQ(red->left, 3);
    EXPECT_EQ(red->bottom, 8);
    // The constant mask is set everywhere: 2 pixels a line, 1 bit each, set bits first.
    const auto maskLines = lines_of(red->mask());
    ASSERT_EQ(maskLines.size(), 2u);
    for (const auto& line : maskLines) {
        ASSERT_EQ(line.size(), 1u);
        // Two of the eight bits belong to the line, so the padding behind them is masked out.
        EXPECT_EQ(line[0] & 0xC0, 0xC0);
    }
}

// A kind 7 record in first place decides the background: 1 bit, in the record's own direction of
// grey, with the value that means white there. That is 0 where 0 is white and 1 where 0 is black.
TEST(RstReadIMTToMRCCanvas, BilevelFirstRecordMakesABilevelBackground) {
    struct Row {
        const char* why;
        uint32_t colourKind;
        uint8_t value;
        const RstColorType* type;
    };
    const Row rows[] = {
        {"0 is white", 1, 0, RstColorType::gray_reverse()},
        {"0 is black", 2, 1, RstColorType::gray()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ReportLog log;
        Record page = grey_image();
        page.kind = 7;
        page.colourKind = row.colourKind;
        page.coding = 17;
        Stream s;
        s.records = {page, grey_image()};
        std::unique_ptr<RstMRCCanvas> canvas(canvas_of(s));
        ASSERT_TRUE(canvas);
        EXPECT_EQ(canvas->background().bits, 1);
        EXPECT_EQ(canvas->background().values, std::vector<uint8_t>{row.value});
        EXPECT_EQ(canvas->background().color_type, row.type);
        // The record that sets the background stays an object as well.
        EXPECT_EQ(canvas->objects.size(), 2u);
    }
}

// These streams have a sound structure, so the refusal comes from the conversion. The reported
// text tells the stages apart: convert_to_canvas() for kinds, colours and placement,
// create_object_reader() for data ranges and sizes.
TEST(RstReadIMTToMRCCanvas, ConversionFailures) {
    struct Row {
        const char* why;
        std::vector<Record> records;
        int32_t status;
        std::string text;
    };
    auto with = [](auto change) {
        Record r = grey_image();
        change(r);
        return r;
    };
    // A correct bilevel mask, so the first two rows fail because of what follows it and not
    // because of the mask.
    const Record mask = with([](Record& r) {
        r.kind = 2;
        r.colourKind = 1;
    });
    const std::string convert = "RstReadIMSToMRCCanvasCore::convert_to_canvas()";
    // The sizes break one rule at a time. Three raw rows of 2 bytes need 6 of the 4 bytes given;
    // -3.0e9 exceeds 2^31 - 1, about 2.147e9; an offset of 0xFFFFFFF0 would be -16 as a signed
    // number. Kind 5, which the probe passes as recoverable, ends here as not implemented.
    const Row rows[] = {
        {"a mask as the last record", {grey_image(), mask}, INVALID_DATA, convert},
        {"a mask followed by a mask", {mask, mask, grey_image()}, INVALID_DATA, convert},
        {"a mask that is grey", {with([](Record& r) { r.kind = 2; }), grey_image()}, INVALID_DATA, convert},
        {"an RGB image coded MMR",
         {with([](Record& r) {
             r.colourKind = 32;
             r.coding = 17;
         })},
         INVALID_DATA,
         convert},
        {"a stencil coded JPEG",
         {with([](Record& r) {
             r.kind = 3;
             r.coding = 32;
         })},
         INVALID_DATA,
         convert},
        {"a bilevel image that is grey", {with([](Record& r) { r.kind = 7; })}, INVALID_DATA, convert},
        {"an unknown kind", {with([](Record& r) { r.kind = 5; })}, NOT_IMPLEMENTED, convert},
        {"a matrix width that is not a number",
         {with([](Record& r) { r.a = 0.0f / 0.0f; })},
         INVALID_DATA,
         convert},
        {"a matrix height beyond the integers",
         {with([](Record& r) { r.d = -3.0e9f; })},
         INVALID_DATA,
         convert},
        {"data beyond the storage",
         {with([](Record& r) { r.length = 0x7FFFFFF0; })},
         INVALID_DATA,
         "RstReadIMSToMRCCanvasCore::create_object_reader()"},
        {"data offset beyond the storage",
         {with([](Record& r) { r.offset = 0xFFFFFFF0u; })},
         INVALID_DATA,
         "RstReadIMSToMRCCanvasCore::create_object_reader()"},
        {"raw rows beyond the data length",
         {with([](Record& r) { r.height = 3; })},
         INVALID_DATA,
         "RstReadIMSToMRCCanvasCore::create_object_reader()"},
        {"a stored row shorter than the line",
         {with([](Record& r) {
             // Two stored rows of 1 byte match the length of 2, so the total is consistent and the
             // row is refused for being shorter than its 2 pixels.
             r.rowBytes = 1;
             r.length = 2;
         })},
         INVALID_DATA,
         "RstReadIMSToMRCCanvasCore::create_object_reader()"},
        {"two thousand million columns in four bytes",
         {with([](Record& r) { r.width = 2000000000; })},
         INVALID_DATA,
         "RstReadIMSToMRCCanvasCore::create_object_reader()"},
        {"a JPEG image of 2^20 + 1 columns",
         {with([](Record& r) {
             r.coding = 32;
             r.width = (1 << 20) + 1;
         })},
         INVALID_DATA,
         "RstReadIMSToMRCCanvasCore::create_object_reader()"},
        {"a rectangle of 2^31 - 1 columns",
         {with([](Record& r) {
             r.kind = 4;
             r.width = 0x7FFFFFFF;
         })},
         INVALID_DATA,
         convert},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ReportLog log;
        Stream s;
        s.records = row.records;
        std::unique_ptr<RstMRCCanvas> canvas;
        // The assignment happens inside the lambda, so a raised status leaves the canvas null.
        const int32_t raised = raised_status([&] { canvas.reset(canvas_of(s)); });
        EXPECT_EQ(raised, row.status);
        EXPECT_FALSE(canvas);
        EXPECT_TRUE(log.has(row.status, row.text));
    }
}

TEST(RstReadIMTToMRCCanvas, FactoryArguments) {
    ReportLog log;
    Stream s;
    s.records = {grey_image()};
    const std::vector<uint8_t> bytes = build(s);
    ByteArrayInputStorage records(bytes.data(), static_cast<int32_t>(bytes.size()));
    ByteArrayInputStorage data(kData.data(), static_cast<int32_t>(kData.size()));
    EXPECT_EQ(raised_status([&] { RstReadIMTToMRCCanvas::create(nullptr, &data, nullptr); }), INVALID_PARAM);
    EXPECT_EQ(raised_status([&] { RstReadIMTToMRCCanvas::create(&records, nullptr, nullptr); }),
              INVALID_PARAM);
    EXPECT_TRUE(log.has(INVALID_PARAM, "RstReadIMTToMRCCanvas::create()"));
    // 64 bytes are enough for the 28-byte head, so the magic is what refuses them and not the
    // length.
    const std::vector<uint8_t> garbage(64, 0x41);
    ByteArrayInputStorage notRecords(garbage.data(), static_cast<int32_t>(garbage.size()));
    EXPECT_EQ(raised_status([&] { RstReadIMTToMRCCanvas::create(&notRecords, &data, nullptr); }),
              UNKNOWN_FORMAT);
    EXPECT_TRUE(log.has(UNKNOWN_FORMAT, "RstReadIMTToMRCCanvas::create()"));
    EXPECT_EQ(raised_status([&] { RstReadIMTThumb::create(&notRecords, &data, nullptr); }), UNKNOWN_FORMAT);
    EXPECT_TRUE(log.has(UNKNOWN_FORMAT, "RstReadIMTThumb::create()"));

    // A header handed in is used as it is: the record storage is not read again.
    records.rewind();
    RstPrivateHeaderPtr<RstReadIMTHeader> header(RstReadIMTToMRCCanvas::private_header(&records));
    ASSERT_TRUE(header);
    // The garbage storage would raise UNKNOWN_FORMAT if it were read. The header stays owned by
    // its holder, which frees it after the call.
    std::unique_ptr<RstMRCCanvas> canvas(RstReadIMTToMRCCanvas::create(&notRecords, &data, header.get()));
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->objects.size(), 1u);
}

TEST(RstReadIMTThumb, FindsTheFirstThumbnailRecord) {
    ReportLog log;
    const std::vector<uint8_t> data = kData;
    ByteArrayInputStorage dataStorage(data.data(), static_cast<int32_t>(data.size()));
    // The record storage ends with the lambda, so the reader it returns may depend on dataStorage
    // alone, which is declared outside and outlives it.
    auto thumb_of = [&](const Stream& s) {
        const std::vector<uint8_t> bytes = build(s);
        ByteArrayInputStorage records(bytes.data(), static_cast<int32_t>(bytes.size()));
        return RstReadIMTThumb::create(&records, &dataStorage, nullptr);
    };
    Stream none;
    none.records = {grey_image()};
    EXPECT_EQ(thumb_of(none), nullptr);
    EXPECT_TRUE(log.all().empty()); // no thumbnail: nothing to report

    Record thumb = grey_image();
    thumb.kind = 6;
    thumb.offset = 6;
    // Would deliver the 0xEE bytes at the start of the data if the last thumbnail won over the
    // first.
    Record later = thumb;
    later.offset = 0;
    Stream page;
    page.records = {grey_image(), thumb, later};
    EXPECT_EQ(lines_of(thumb_of(page)), (std::vector<std::vector<uint8_t>>{{30, 40}, {0x80, 0x40}}));

    Record coded = thumb;
    coded.coding = 32;
    coded.length = 3;
    page.records = {coded};
    RstRead* reader = thumb_of(page);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(RstHeader(reader).coding, RstHeader::CODING_JPEG);
    // A JPEG thumbnail is passed on undecoded: its 3 coded bytes come out as a single line.
    EXPECT_EQ(lines_of(reader), (std::vector<std::vector<uint8_t>>{{30, 40, 0x80}}));

    struct Row {
        const char* why;
        Record record;
    };
    auto with = [&](auto change) {
        Record r = thumb;
        change(r);
        return r;
    };
    const Row refused[] = {
        {"neither image nor mask", with([](Record& r) { r.colourKind = 0; })},
        {"data beyond the storage", with([](Record& r) { r.length = 100; })},
        {"raw rows beyond the data (a fuzzer's out-of-memory)", with([](Record& r) {
             // Rows of 2 bytes times this height make 3973235906, which is beyond a signed 32-bit
             // integer and far beyond the 4 bytes of data. The size has to be refused before
             // memory is set aside for the lines.
             r.width = 2021155679;
             r.height = 1986617953;
             r.rowBytes = 2;
         })},
    };
    for (const Row& row : refused) {
        SCOPED_TRACE(row.why);
        // One log serves the whole test, so it is emptied to keep a report of the row before from
        // satisfying the check below.
        log.clear();
        page.records = {row.record};
        EXPECT_EQ(raised_status([&] { thumb_of(page); }), INVALID_DATA);
        EXPECT_TRUE(log.has(INVALID_DATA, "RstReadIMSThumbCore::create_thumbnail_reader()"));
    }
}

} // namespace imtreadtest
