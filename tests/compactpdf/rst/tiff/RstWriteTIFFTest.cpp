// The bytes of written file headers and directories, the directory model, the page manager's chain,
// the write options and the PackBits coder.
#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstLABColorType.h"
#include "compactpdf/rst/framework/MemoryOutputStorage.h"
#include "compactpdf/rst/framework/RstReadRawFromByteArray.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/jpeg/RstJPEGOption.h"
#include "compactpdf/rst/tiff/RstPackBits.h"
#include "compactpdf/rst/tiff/RstWriteTIFF.h"
#include "compactpdf/rst/tiff/RstWriteTIFFHeader.h"
#include "compactpdf/rst/tiff/RstWriteTIFFImageFileDirectory.h"
#include "compactpdf/rst/tiff/RstWriteTIFFImageFileHeader.h"
#include "compactpdf/rst/tiff/RstWriteTIFFMultiPageManager.h"
#include "compactpdf/rst/tiff/RstWriteTIFFOption.h"
#include "tests/compactpdf/rst/tiff/TiffTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using tifftest::StatusLog;
using Bytes = std::vector<uint8_t>;

// Reads the storage back from its start to its full size through an input view, so a test can
// compare what was written byte by byte. The empty case skips the read, because data() of an empty
// vector need not point to anything.
Bytes bytes_of(MemoryOutputStorage& out) {
    std::unique_ptr<InputStorage> in = out.to_input_storage();
    Bytes all(static_cast<std::size_t>(in->size()));
    if (!all.empty())
        in->read(all.data(), static_cast<int32_t>(all.size()));
    return all;
}

// Four bytes are assembled by hand so that the result does not depend on the byte order of the
// machine running the test. The casts come before the shifts because a uint8_t promotes to int,
// where a shift by 24 could reach the sign bit. There is no bounds check: at + 3 must lie inside
// b.
uint32_t u32_at(const Bytes& b, std::size_t at, bool big = false) {
    return big ? (uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3])
               : (uint32_t(b[at + 3]) << 24 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 1]) << 8 | b[at]);
}

// Builds an input header from the six fields the tests vary; the other fields keep what RstHeader
// gives them. A height of 0 is a legal argument here and stands for a length not known yet.
RstHeader image(int32_t width, int32_t height, int32_t bits, int32_t samples, const RstColorType* colour,
                int32_t coding = RstHeader::CODING_RAW) {
    RstHeader h;
    h.width = width;
    h.height = height;
    h.bits_per_sample = bits;
    h.samples_per_pixel = samples;
    h.color_type = colour;
    h.coding = coding;
    return h;
}

// Finds a directory entry by tag, or answers null when it is absent, which several tests assert on
// purpose. The pointer goes into directory.entries, so it must not be kept across a call that
// rebuilds the directory.
const RstWriteTIFFIFDEntry* entry(const RstWriteTIFFHeader& h, uint32_t tag) {
    for (const RstWriteTIFFIFDEntry& e : h.directory.entries)
        if (e.tag == tag)
            return &e;
    return nullptr;
}

TEST(RstWriteTIFFTest, FileHeaderBytesInBothOrders) {
    struct Row {
        uint32_t order;
        Bytes expect;
    };
    // The eight bytes are two order letters, the number 42 as 16 bits and the offset of the first
    // directory as 32 bits. The last two follow the order, so 42 is 2A 00 in one file and 00 2A in
    // the other.
    const Row rows[] = {
        {0x4949, {0x49, 0x49, 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00}},
        {0x4D4D, {0x4D, 0x4D, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x08}},
        {0, {0x49, 0x49, 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00}}, // anything but "MM" is little-endian
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.order);
        MemoryOutputStorage out(8192);
        EXPECT_EQ(RstWriteTIFFImageFileHeader(r.order, 8).write(&out), 8);
        EXPECT_EQ(bytes_of(out), r.expect);
    }
}

TEST(RstWriteTIFFTest, DirectoryLayoutInlineAndOutsideValues) {
    const char abc[] = "abc";
    const char abcd[] = "abcd";
    const uint16_t six[3] = {8, 8, 8};
    const uint32_t rational[2] = {300, 1};
    const uint8_t five[5] = {1, 2, 3, 4, 5};
    // An entry carries its content either in value or behind data. The pointer is stored as given,
    // so the arrays above have to live until write() has run.
    auto make = [](uint32_t tag, uint32_t type, uint32_t count, uint32_t value, const void* data) {
        RstWriteTIFFIFDEntry e;
        e.tag = tag;
        e.type = type;
        e.count = count;
        e.value = value;
        e.data = data;
        return e;
    };

    {
        SCOPED_TRACE("a SHORT of 1 in a big-endian file is 00 01 00 00; three letters lie inside");
        MemoryOutputStorage out(8192);
        // The second argument picks the byte order: 0 gives the big-endian bytes checked here,
        // while the blocks below pass 1 and read back little-endian.
        RstTIFFDataOutput w(&out, 0);
        RstWriteTIFFImageFileDirectory d;
        // The count of 4 for "abc" includes the terminating zero, which just fills the four-byte
        // value field, so nothing goes outside although data is set.
        d.entries = {make(259, 3, 1, 1, nullptr), make(305, 2, 4, 0, abc)};
        RstTIFFValuePositions pos;
        EXPECT_EQ(d.write(w, pos), 2u);
        const Bytes b = bytes_of(out);
        // Two bytes of entry count, two entries of 12 bytes and four bytes for the link to the
        // next directory make 30.
        ASSERT_EQ(b.size(), 2u + 24 + 4);
        // An entry's value field starts 8 bytes into it, after tag, type and count: 2 + 8 = 10 for
        // the first entry and 2 + 12 + 8 = 22 for the second. The SHORT is left-justified in the
        // field, so its padding follows it even in big-endian order.
        EXPECT_EQ(Bytes(b.begin() + 10, b.begin() + 14), (Bytes{0x00, 0x01, 0x00, 0x00}));
        EXPECT_EQ(Bytes(b.begin() + 22, b.begin() + 26), (Bytes{'a', 'b', 'c', 0}));
        // The link follows the last entry, at 2 + 24 = 26. Its position is kept because the offset
        // of the next directory can be filled in once that directory has a place.
        EXPECT_EQ(d.next_ifd_offset_position, 26u);
    }
    {
        SCOPED_TRACE("15 entries at 8 with outside values of 6 and 8 bytes: values at 194 and 200, end 208");
        MemoryOutputStorage out(8192);
        // Leaves room for the file header, so the test also shows that the stored offsets count
        // from the start of the file and not from the directory.
        out.skip(8);
        RstTIFFDataOutput w(&out, 1);
        RstWriteTIFFImageFileDirectory d;
        d.entries.push_back(make(258, 3, 3, 0, six));
        d.entries.push_back(make(282, 5, 1, 0, rational));
        // These fillers hold one LONG each and fit inline, so they lengthen the table without
        // adding outside values. The table takes 2 + 15 * 12 + 4 = 186 bytes, which puts the first
        // outside value at 8 + 186 = 194.
        for (uint32_t t = 0; t < 13; ++t)
            d.entries.push_back(make(60000 + t, 4, 1, t, nullptr));
        // The size covers the table and the outside values, 186 + 6 + 8 = 200, and leaves out the
        // 8 bytes before the directory.
        EXPECT_EQ(d.size(), 200u);
        RstTIFFValuePositions pos;
        EXPECT_EQ(d.write(w, pos), 15u);
        const Bytes b = bytes_of(out);
        EXPECT_EQ(b.size(), 208u);
        EXPECT_EQ(u32_at(b, 8 + 2 + 8), 194u);
        EXPECT_EQ(u32_at(b, 8 + 2 + 12 + 8), 200u);
        EXPECT_EQ(u32_at(b, 200), 300u);
        EXPECT_EQ(b[194], 8);
    }
    {
        SCOPED_TRACE("a 5-byte value, then four letters: the second starts even; the directory ends even");
        MemoryOutputStorage out(8192);
        RstTIFFDataOutput w(&out, 1);
        RstWriteTIFFImageFileDirectory d;
        // Both values are one byte too long for the inline field. The table ends at 2 + 24 + 4 =
        // 30, the five bytes fill 30 to 34, and the text would start at 35 without the rounding.
        d.entries = {make(34675, 7, 5, 0, five), make(305, 2, 5, 0, abcd)};
        RstTIFFValuePositions pos;
        EXPECT_EQ(d.write(w, pos), 2u);
        const Bytes b = bytes_of(out);
        const uint32_t first = u32_at(b, 2 + 8);
        const uint32_t second = u32_at(b, 2 + 12 + 8);
        EXPECT_EQ(first, 30u);
        EXPECT_EQ(second, 36u) << "35 rounded up to even";
        EXPECT_EQ(b.size(), 42u) << "41 padded to even";
        EXPECT_EQ(Bytes(b.begin() + 36, b.begin() + 41), (Bytes{'a', 'b', 'c', 'd', 0}));
        // The size asked of the directory includes both pad bytes. Placement adds such sizes up
        // before anything is written, so a size without the pads would shift whatever follows.
        EXPECT_EQ(d.size(), 42u);
    }
}

TEST(RstWriteTIFFTest, ValueAsIntByType) {
    struct Row {
        uint32_t type, count, value, expect;
    };
    // A single value is cut to the width of its type, and the signed types are then sign-extended:
    // SBYTE 0xFF becomes -1, SSHORT 0x8000 becomes -32768. Two SHORTs fill the whole field, so a
    // count of 2 gets all 32 bits back unmasked.
    const Row rows[] = {
        {1, 1, 0x1234FF, 0xFF},
        {3, 1, 0x1234FFFF, 0xFFFF},
        {6, 1, 0xFF, 0xFFFFFFFFu},
        {8, 1, 0x8000, 0xFFFF8000u},
        {4, 1, 0x12345678, 0x12345678},
        {3, 2, 0x00020001, 0x00020001},
        {5, 1, 64, 64}, // outside: the offset
    };
    for (const Row& r : rows) {
        RstTIFFIFDEntry e;
        e.type = r.type;
        e.count = r.count;
        e.value = r.value;
        EXPECT_EQ(e.value_as_int(), r.expect) << "type " << r.type << " count " << r.count;
    }
}

TEST(RstWriteTIFFTest, UncompressedRgbDirectoryAndPlacement) {
    StatusLog log;
    RstWriteTIFFHeader h;
    // Ten pixels of three bytes over four rows give the 120 bytes expected as the byte count of
    // the one strip.
    h.rst_header(image(10, 4, 8, 3, RstColorType::rgb()), true);
    ASSERT_TRUE(h.create_ifd());
    EXPECT_EQ(h.directory.entries.size(), 15u);
    // The table of 15 entries takes 186 bytes. The other 22 are what three SHORTs of bits per
    // sample and two resolution rationals need outside it: 6 + 8 + 8.
    EXPECT_EQ(h.directory_size(), 208u);
    EXPECT_EQ(h.photometric_interpretation, 2u);
    EXPECT_EQ(entry(h, 284), nullptr) << "PlanarConfiguration is never written";

    MemoryOutputStorage out(8192);
    out.skip(8);
    ASSERT_TRUE(h.tile_specs());
    EXPECT_EQ(h.write_directory(&out), 208u);
    // With the directory at 8 and 208 bytes long, the pixel data can begin right behind it at 216,
    // known before any pixel is written.
    EXPECT_EQ(h.strip_offsets, (std::vector<uint32_t>{216}));
    EXPECT_EQ(h.strip_byte_counts, (std::vector<uint32_t>{120}));
    // The position has to be taken before record_strip_offset(), which moves it on by four bytes
    // to the slot of the next strip.
    const uint32_t before = h.offsets_value_position;
    ASSERT_TRUE(h.record_strip_offset(&out));
    EXPECT_EQ(h.offsets_value_position, before + 4);
    const Bytes b = bytes_of(out);
    EXPECT_EQ(u32_at(b, before), 216u) << "the placed offset is in the file already";
}

TEST(RstWriteTIFFTest, StripAttributesAndRepairs) {
    // A case gives the strip layout asked for, either as rows per strip or as explicit row counts,
    // and what the header makes of it. Explicit counts need not be equal, so RowsPerStrip is left
    // out of the directory when they are used.
    struct Row {
        const char* why;
        uint32_t rows_per_strip;
        std::vector<uint32_t> row_counts;
        int32_t height;
        std::vector<uint32_t> byte_counts;
        uint32_t written_rows; // RowsPerStrip in the directory, 0 when absent
        int32_t warning;       // status reported, 1 for none
    };
    // A row takes 100 * 3 = 300 bytes. Fifty rows in strips of 16 are three strips of 4800 bytes
    // and a last one of two rows, 600 bytes. The counts 10 and 10 reach 20 of 25 rows, so a single
    // strip of 25 * 300 = 7500 replaces them.
    const Row rows[] = {
        {"100 x 50 RGB in strips of 16", 16, {}, 50, {4800, 4800, 4800, 600}, 16, 1},
        {"row counts that miss the length are dropped", 0, {10, 10}, 25, {7500}, 25, REC_INVALID_HEIGHT},
        {"rows per strip beyond the length are cut", 64, {}, 40, {12000}, 40, REC_INVALID_HEIGHT},
        {"row counts that add up are kept", 0, {20, 5}, 25, {6000, 1500}, 0, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        StatusLog log;
        RstWriteTIFFHeader h;
        // The layout is set first because rst_header() brings the image length against which it is
        // judged.
        h.rows_per_strip = r.rows_per_strip;
        h.strip_row_counts = r.row_counts;
        h.rst_header(image(100, r.height, 8, 3, RstColorType::rgb()), true);
        ASSERT_TRUE(h.create_ifd());
        EXPECT_EQ(h.strip_byte_counts, r.byte_counts);
        const RstWriteTIFFIFDEntry* rps = entry(h, 278);
        EXPECT_EQ(rps != nullptr ? rps->value : 0u, r.written_rows);
        // A repair is not a failure: create_ifd() has already succeeded at this point and the
        // status reported is a warning. The cases that need no repair must leave the log empty.
        if (r.warning == 1)
            EXPECT_TRUE(log.all().empty());
        else
            EXPECT_TRUE(log.has(r.warning));
    }
}

// A height of 0 becomes the largest 32-bit length, and rows per strip stays unset, so the image is
// one strip whose end is still open. Computing a strip count from such a length must not yield a
// huge array of offsets.
TEST(RstWriteTIFFTest, HeightNotYetKnownIsOneOpenStrip) {
    StatusLog log;
    RstWriteTIFFHeader h;
    h.set_compression(4);
    h.rst_header(image(64, 0, 1, 1, RstColorType::gray_reverse()), true);
    EXPECT_EQ(h.image_length, 0xFFFFFFFFu);
    EXPECT_EQ(h.strips_per_image(), 1u);
    ASSERT_TRUE(h.create_ifd());
    EXPECT_EQ(entry(h, 257)->value, 0xFFFFFFFFu);
    EXPECT_EQ(entry(h, 273)->count, 1u);
    // Compression 4 calls for T6Options (293), and T4Options (292) must stay out, as it belongs to
    // compression 3.
    EXPECT_NE(entry(h, 293), nullptr);
    EXPECT_EQ(entry(h, 292), nullptr);
}

TEST(RstWriteTIFFTest, CompressionAcceptsItsInputs) {
    struct Row {
        const char* why;
        uint32_t compression;
        RstHeader input;
        bool accepts;
        // Zero means no tiles, so the rows that do not care about tiles can leave the field out.
        uint32_t tileWidth = 0;
    };
    // Many rows differ from a neighbour in one property, so a wrong answer points at one rule: bit
    // depth, coding, sample count, colour type or side length. The limit of 65500 is tried on both
    // sides and in both directions.
    const Row rows[] = {
        {"bilevel raw for T.6", 4, image(8, 8, 1, 1, RstColorType::gray_reverse()), true},
        {"8-bit grey for T.6", 4, image(8, 8, 8, 1, RstColorType::gray()), false},
        {"MR code for T.6", 4, image(8, 8, 1, 1, RstColorType::gray_reverse(), RstHeader::CODING_MR), false},
        {"run-length lines for T.4", 3, image(8, 8, 1, 1, RstColorType::gray_reverse(), 15), true},
        {"8-bit RGB for JPEG", 7, image(8, 8, 8, 3, RstColorType::rgb()), true},
        {"2 samples for JPEG", 7, image(8, 8, 8, 2, RstColorType::rgb()), false},
        {"Lab for old-style JPEG", 6, image(8, 8, 8, 3, RstLABColorType::instance()), false},
        {"bilevel for JBIG", 9, image(8, 8, 1, 1, RstColorType::gray_reverse()), true},
        {"4-bit grey for JBIG T.43", 10, image(8, 8, 4, 1, RstColorType::gray()), true},
        {"8-bit RGB for JBIG T.43", 10, image(8, 8, 8, 3, RstColorType::rgb()), false},
        {"CMYK of one sample", 1, image(8, 8, 8, 1, RstColorType::cmyk()), false},
        {"YCbCr of one sample", 1, image(8, 8, 8, 1, RstColorType::ycbcr()), false},
        {"YCbCr of three samples", 1, image(8, 8, 8, 3, RstColorType::ycbcr()), true},
        // libjpeg, and so every reader of a JPEG strip, decodes no side longer than 65500.
        {"JPEG 65500 rows high", 7, image(8, 65500, 8, 1, RstColorType::gray()), true},
        {"JPEG 65501 rows high", 7, image(8, 65501, 8, 1, RstColorType::gray()), false},
        {"JPEG 65500 pixels wide", 7, image(65500, 8, 8, 3, RstColorType::rgb()), true},
        {"JPEG 65501 pixels wide", 7, image(65501, 8, 8, 3, RstColorType::rgb()), false},
        {"old-style JPEG 65501 pixels wide", 6, image(65501, 8, 8, 3, RstColorType::rgb()), false},
        {"a tile wider than the image", 1, image(8, 8, 8, 1, RstColorType::gray()), false, 16},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        RstWriteTIFFHeader h;
        // The answer depends on the compression and tile width already in the header, so both are
        // set before asking. No rst_header() call is needed, as the candidate input is passed in.
        h.set_compression(r.compression);
        h.tile_width = r.tileWidth;
        EXPECT_EQ(h.accepts(r.input), r.accepts);
    }
}

// Bit 0 of T4Options says that the lines are coded in two dimensions, which holds for MR and not
// for MH. The same header object takes both inputs in turn, so the second call has to clear a bit
// that the first one set.
TEST(RstWriteTIFFTest, T4OptionsFollowTheInputCoding) {
    StatusLog log;
    RstWriteTIFFHeader h;
    h.set_compression(3);
    h.rst_header(image(8, 8, 1, 1, RstColorType::gray_reverse(), RstHeader::CODING_MR), true);
    EXPECT_EQ(h.t4_options & 1u, 1u);
    h.rst_header(image(8, 8, 1, 1, RstColorType::gray_reverse(), RstHeader::CODING_MH), true);
    EXPECT_EQ(h.t4_options & 1u, 0u);
    ASSERT_TRUE(h.create_ifd());
    EXPECT_NE(entry(h, 292), nullptr);
    EXPECT_EQ(entry(h, 293), nullptr);
}

TEST(RstWriteTIFFTest, RefusedAttributeCombinations) {
    StatusLog log;
    RstWriteTIFFHeader h;
    h.set_compression(6);
    // Taking over the Lab input succeeds and sets the photometric value; the clash with
    // compression 6 is found later, in create_ifd().
    h.rst_header(image(8, 8, 8, 3, RstLABColorType::instance()), false);
    EXPECT_EQ(h.photometric_interpretation, 9u);
    EXPECT_FALSE(h.create_ifd());
    EXPECT_TRUE(log.has(INVALID_ATTRIBUTE, "RstWriteTIFFHeader::create_ifd()"));

    // Empties the log so that the second half is judged by its own statuses.
    log.clear();
    RstWriteTIFFHeader tiled;
    tiled.rst_header(image(256, 256, 8, 1, RstColorType::gray()), true);
    // The tile width goes in after the image is taken over, and tile_specs() is the step that
    // refuses it. The tile is narrower than the image, so the refusal is not about its size.
    tiled.tile_width = 128;
    EXPECT_FALSE(tiled.tile_specs());
    EXPECT_TRUE(
        log.has(NOT_IMPLEMENTED, "RstWriteTIFFHeader::tile_specs() - writing tiled image is not supported."));
}

TEST(RstWriteTIFFTest, ChildrenAndGlobalParametersArePlacedEvenAfterTheDirectory) {
    StatusLog log;
    RstWriteTIFFHeader h;
    h.rst_header(image(16, 16, 1, 1, RstColorType::gray_reverse()), true);
    h.new_subfile_type = 16;
    h.image_layer = {2, 1};
    h.software = "ab"; // an outside value of 3 bytes: the directory ends odd before its pad
    h.global_parameters = RstCountedHandle<RstTIFFGlobalParameters>(h.new_global_parameters());
    ASSERT_TRUE(h.global_parameters);
    h.global_parameters->profile_type = 2;
    h.global_parameters->version_year = {'1', '9', '9', '8'};
    RstWriteTIFFHeader prototype;
    // Children must be added before create_ifd(), which reserves one SubIFDs slot for each. The
    // slots stay zero until place_directory() knows where the child directories go.
    ASSERT_TRUE(h.add_child(image(8, 8, 8, 3, RstColorType::rgb()), prototype));
    ASSERT_TRUE(h.add_child(image(8, 8, 8, 3, RstColorType::rgb()), prototype));
    ASSERT_TRUE(h.create_ifd());
    EXPECT_EQ(h.sub_ifds, (std::vector<uint32_t>{0, 0}));
    // Placement computes offsets without writing: the page directory at 8, then the global
    // parameters, then the children one after another. Each start depends on the size of what
    // comes before it.
    h.place_directory(8);
    const uint32_t end = 8 + h.directory_size();
    // Adding 1 and clearing the lowest bit rounds up to even: 35 becomes 36, and 36 stays 36. TIFF
    // wants directories on even offsets.
    EXPECT_EQ(h.global_parameters_ifd, (end + 1) & ~1u);
    EXPECT_EQ(h.global_parameters_ifd % 2, 0u);
    const uint32_t afterGlobal = h.global_parameters_ifd + h.write_global_parameters()->size();
    EXPECT_EQ(h.sub_ifds[0], (afterGlobal + 1) & ~1u);
    EXPECT_EQ(h.sub_ifds[1], h.sub_ifds[0] + h.children[0]->directory_size());
    EXPECT_EQ(h.strip_offsets, (std::vector<uint32_t>{0})) << "an MRC page places its layers itself";
}

/// An output storage that takes no more bytes once full is set (a disk that fills up).
class FillingStorage : public StreamDecorator<OutputStorage> {
public:
    explicit FillingStorage(OutputStorage* s) : StreamDecorator<OutputStorage>(s) {}
    // Refusal is shown by the return value, 0 bytes taken here and -1 from put(), and not by an
    // exception. A writer on top notices the full disk only by checking what it gets back.
    int32_t write(const void* buf, int32_t n) override { return full ? 0 : StreamDecorator::write(buf, n); }
    int put(int byte) override { return full ? -1 : StreamDecorator::put(byte); }
    // A test can flip this in the middle of a run, so that setup succeeds and just the later
    // writes fail.
    bool full = false;
};

TEST(RstWriteTIFFTest, ManagerLinksPagesAndEndsTheChain) {
    struct Row {
        const char* why;
        int32_t order;
    };
    for (const Row& r : {Row{"little-endian", 0x4949}, Row{"big-endian", 0x4D4D}}) {
        SCOPED_TRACE(r.why);
        StatusLog log;
        MemoryOutputStorage out(8192);
        std::unique_ptr<RstWriteTIFFMultiPageManager> m(
            RstWriteTIFFMultiPageManager::create(&out, 0, r.order));
        ASSERT_NE(m, nullptr);
        m->page_start(); // first image: nothing to link
        out.skip(20);
        // The 12 is the file position of the link field, somewhere inside the 20 bytes skipped
        // above. The manager holds on to it until the next page_start(), when the offset to store
        // there is known.
        m->set_next_ifd_link(0, 12);
        m->page_end();
        out.skip(5); // the first image ends odd, at 25
        m->page_start();
        EXPECT_EQ(out.tell(), 26) << "the next directory starts even";
        EXPECT_EQ(m->link_value(), 26);
        const Bytes b = bytes_of(out);
        // The link was patched behind the current position, and in the byte order of the file,
        // which is why the order is passed on here.
        EXPECT_EQ(u32_at(b, 12, r.order == 0x4D4D), 26u);
    }
    {
        SCOPED_TRACE("a child manager writes no file header and links nothing first");
        MemoryOutputStorage out(8192);
        std::unique_ptr<RstWriteTIFFChildMultiPageManager> c(
            RstWriteTIFFChildMultiPageManager::create(&out, 0, 0));
        ASSERT_NE(c, nullptr);
        EXPECT_FALSE(c->write_file_header());
        c->page_start();
        EXPECT_EQ(out.tell(), 0);
    }
    {
        SCOPED_TRACE("no storage");
        StatusLog log;
        EXPECT_EQ(RstWriteTIFFMultiPageManager::create(nullptr, 0, 0), nullptr);
        EXPECT_TRUE(log.has(INVALID_PARAM, "RstWriteTIFFMultiPageManager* RstWriteTIFFMultiPageManager()"));
    }
}

// A chain left pointing at a directory that was started but never recorded is closed by finish(); when the
// disk is full by then, the caller learns it as a status and nothing is raised from the destructor.
TEST(RstWriteTIFFTest, FinishingOnAFullDiskAnswersAStatus) {
    // The log is asked to raise, so getting IO_ERROR back as a plain return value below also shows
    // that no exception left finish().
    StatusLog log(/*raise=*/true);
    MemoryOutputStorage memory(8192);
    FillingStorage out(&memory);
    // Makes the storage long enough to contain both the link field at 12 and the directory offset
    // 40 used below.
    out.skip(64);
    RstWriteTIFFMultiPageManager* m = RstWriteTIFFMultiPageManager::create(&out, 0, 0x4949);
    ASSERT_NE(m, nullptr);
    m->set_next_ifd_link(40, 12); // a link to a directory that is not finished
    // Set after the manager exists and the link is noted, so that closing the chain is the first
    // write to fail.
    out.full = true;
    EXPECT_EQ(m->finish(), IO_ERROR);
    EXPECT_TRUE(log.has(IO_ERROR));
    EXPECT_NO_THROW(m->destroy());

    // The second manager writes straight to the memory, past the full decorator, and gets the same
    // open link. Now the closing write goes through, and finish() answers 1.
    RstWriteTIFFMultiPageManager* ok = RstWriteTIFFMultiPageManager::create(&memory, 0, 0x4949);
    ok->set_next_ifd_link(40, 12);
    EXPECT_EQ(ok->finish(), 1);
    EXPECT_EQ(u32_at(bytes_of(memory), 12), 0u) << "the chain ends at the last finished directory";
    ok->destroy();
}

TEST(RstWriteTIFFTest, PackBitsRuns) {
    Bytes distinct129(129), distinct128(128);
    for (int i = 0; i < 129; ++i)
        distinct129[i] = static_cast<uint8_t>(i);
    // Multiplying by 3 wraps around at 256, for example 86 * 3 = 258 becomes 2, yet no two of the
    // 128 values coincide, since 3 is odd. So the coder finds no repeat to use.
    for (int i = 0; i < 128; ++i)
        distinct128[i] = static_cast<uint8_t>(i * 3);
    // A control byte n from 0 to 127 announces n + 1 literal bytes, so 0x7F stands for 128, the
    // longest literal run.
    Bytes expect129 = {0x7F};
    expect129.insert(expect129.end(), distinct129.begin(), distinct129.begin() + 128);
    // The byte left over needs a run of its own: control 0 for one literal, then its value 128.
    expect129.push_back(0x00);
    expect129.push_back(128);
    Bytes expect128 = {0x7F};
    expect128.insert(expect128.end(), distinct128.begin(), distinct128.end());
    struct Row {
        const char* why;
        Bytes in, out;
    };
    // A repeat of n bytes is written as 257 - n, then the byte: 2 gives 0xFF and 128 gives 0x81,
    // the longest repeat. That is why 130 equal bytes need two runs.
    const Row rows[] = {
        {"A A B: a repeat of two, then a literal", {'A', 'A', 'B'}, {0xFF, 'A', 0x00, 'B'}},
        {"130 equal bytes: 128 then 2", Bytes(130, 'x'), {0x81, 'x', 0xFF, 'x'}},
        {"129 distinct bytes: 128 literals then one", distinct129, expect129},
        {"128 distinct bytes take 129", distinct128, expect128},
        {"a literal, a repeat, a literal", {1, 2, 2, 3}, {0x00, 1, 0xFF, 2, 0x00, 3}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        // The output can be longer than the input, as with 128 distinct bytes that take 129, so
        // the buffer is sized by max_size(). The return value of encode() then tells how much of
        // it is used.
        Bytes buffer(static_cast<std::size_t>(RstPackBits::max_size(static_cast<int>(r.in.size()))));
        const int n = RstPackBits::encode(buffer.data(), static_cast<int>(buffer.size()), r.in.data(),
                                          static_cast<int>(r.in.size()));
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + n), r.out);
    }
}

TEST(RstWriteTIFFTest, OptionsAndTheirChecks) {
    StatusLog log;
    struct Sampling {
        int word;
        std::vector<uint16_t> expect;
    };
    // In these rows the first factor follows the upper half of the word and the second the lower
    // half: 0x1220 goes with 2, 0x1440 with 4 and 0x1110 with 1.
    for (const Sampling& s : {Sampling{0x12201110, {2, 1}}, Sampling{0x11101110, {1, 1}},
                              Sampling{0x14401110, {4, 1}}, Sampling{0x12201220, {2, 2}}}) {
        const RstEncodeJPEGOption jpeg(75, s.word);
        const RstWriteTIFFOption o(200, 200, 4, 0, &jpeg);
        EXPECT_EQ(o.ycbcr_subsampling, s.expect) << std::hex << s.word;
        EXPECT_EQ(o.compression.code(), 7u);
    }
    EXPECT_TRUE(log.all().empty());

    struct Refused {
        const char* why;
        int32_t encode;
        bool jpegOption;
    };
    // A constructor has no return value for a refusal, so it reports a status and leaves the
    // object with its defaults, compression 1 among them. Callers have to look at the status to
    // notice.
    for (const Refused& r : {Refused{"encode type 11", 11, false}, Refused{"encode type 12", 12, false},
                             Refused{"a JPEG option for MMR", 3, true}}) {
        SCOPED_TRACE(r.why);
        // Without this, the status of one row would satisfy the check of the next.
        log.clear();
        const RstEncodeJPEGOption jpeg(75, 0x11101110);
        const RstWriteTIFFOption o(200, 200, r.encode, 0, r.jpegOption ? &jpeg : nullptr);
        EXPECT_TRUE(log.has(INVALID_PARAM, "RstWriteTIFFOption::RstWriteTIFFOption()"));
        EXPECT_EQ(o.compression.code(), 1u) << "the defaults stay";
    }

    RstWriteTIFFOption o(200, 200, 0, 0, nullptr);
    o.rst_header(image(8, 8, 8, 3, RstColorType::rgb()), true);
    // Set after rst_header(), which derives the photometric value from the RGB input and would
    // replace an earlier setting. YCbCr with 2 by 2 sub-sampling is then asked for without JPEG
    // compression.
    o.photometric_interpretation = 6;
    o.ycbcr_subsampling = {2, 2};
    int32_t status = 1;
    std::string text;
    EXPECT_FALSE(rst_write_tiff_valid_option(o, status, text));
    EXPECT_EQ(status, NOT_IMPLEMENTED);
    EXPECT_EQ(text, "RstWriteTIFF::valid_option() - not supported sub-sampling for non-jpeg.");

    log.clear();
    const RstWriteTIFFOption fractional(299.9, 72.3, 0, 0, nullptr);
    // The numerator is the resolution times 2^22 with the fraction cut off, not rounded: 299.9
    // gives 1257871769.6 and 72.3 gives 303248179.2.
    EXPECT_EQ(fractional.x_resolution, (RstRational{1257871769u, 1u << 22}));
    EXPECT_EQ(fractional.y_resolution, (RstRational{303248179u, 1u << 22}));
}

TEST(RstWriteTIFFTest, WriterRefusals) {
    // Sixty-four bytes cover the largest input below, 8 by 8 pixels of 8 bits; the content does
    // not matter.
    const Bytes pixels(64, 0);
    struct Row {
        const char* why;
        RstHeader input;
        uint32_t compression;
        int32_t status;
        const char* text;
    };
    const Row rows[] = {
        {"run-length lines for an uncompressed file", image(8, 8, 1, 1, RstColorType::gray_reverse(), 15), 1,
         INVALID_DATA, "RstWriteTIFF::create() - link's encode type is invalid."},
        {"LZW is not written", image(8, 8, 8, 1, RstColorType::gray()), 5, NOT_IMPLEMENTED,
         "RstEncodeAndWriteTIFF::create_encoder()"},
        {"8-bit grey for T.6", image(8, 8, 8, 1, RstColorType::gray()), 4, INVALID_DATA,
         "RstEncodeAndWriteTIFF::create()"},
    };
    std::vector<Row> all(std::begin(rows), std::end(rows));
    {
        // Four bits address 16 colours, so 17 entries are the smallest table that is too large.
        RstHeader palette = image(8, 8, 4, 1, RstColorType::rgb());
        const std::vector<uint8_t> table(17 * 3, 9);
        palette.colormap = RstCountedHandle<RstColormap>(new RstColormap(8, 3, 17, table.data()));
        all.push_back(
            {"a 4-bit palette of 17 entries", palette, 1, INVALID_PARAM,
             "RstTIFFHeader::rst_colormap() - the colour map has more entries than bits_per_sample can "
             "address."});
    }
    for (const Row& r : all) {
        SCOPED_TRACE(r.why);
        StatusLog log;
        MemoryOutputStorage out(8192);
        std::unique_ptr<RstWriteTIFFMultiPageManager> m(
            RstWriteTIFFMultiPageManager::create(&out, 1, 0x4949));
        // The reader over plain bytes is made with raw coding whatever the row says. The declared
        // coding of the run-length row is put back by the wrapper below.
        RstHeader raw = r.input;
        raw.coding = RstHeader::CODING_RAW;
        RstRead* reader = RstReadRawFromByteArray::create(pixels.data(), raw, 8, false, false);
        ASSERT_NE(reader, nullptr);
        RstRead* input = reader;
        RstWriteTIFFOption option(200, 200, 0, 0, nullptr);
        option.set_compression(r.compression);
        RstWrite* w = nullptr;
        if (r.input.coding == RstHeader::CODING_RLE_BILEVEL) {
            // Only the declared coding matters for the choice of writer.
            struct RunLengths : RstRead {
                explicit RunLengths(RstRead* s) : RstRead(s) {}
                void header(RstHeader& out) override {
                    // The header of the wrapped reader passes through unchanged apart from the
                    // coding, so size and colour still match the row.
                    static_cast<RstRead*>(sources()[0])->header(out);
                    out.coding = RstHeader::CODING_RLE_BILEVEL;
                }
                int read(uint8_t*) override { return 0; }
                void reset() override {}
            };
            input = new RunLengths(reader);
        }
        w = RstWriteTIFF::create(input, m.get(), &option);
        // A refusal can come from create(), which then answers null, or from a later write(). The
        // loop covers both, and the log is checked afterwards in either case.
        while (w != nullptr && w->write()) {
        }
        EXPECT_TRUE(log.has(r.status, r.text));
        // A writer that was created has taken over its input, so releasing the writer is enough.
        // After a failed create() the input still belongs to the caller, and releasing the end of
        // the chain takes the wrapped reader with it.
        if (w != nullptr)
            w->release();
        else
            input->release();
    }
}

// Layer images of an MRC page keep the MRC bit of NewSubfileType when their layer has several stripes
// (a manager without a page limit), and ordinary pages keep only the page bit.
TEST(RstWriteTIFFTest, NewSubfileTypeFollowsTheFileAndKeepsTheMrcBitOfLayers) {
    struct Row {
        const char* why;
        uint32_t subfile;
        std::vector<uint32_t> layer;
        uint32_t pageLimit;
        uint32_t written;
    };
    // Bit 2 marks a page of several and bit 16 an MRC layer. The value 3 with no page limit is
    // written as 2: the page bit stays and bit 1 goes. A limit of one page removes the page bit
    // too, and 16 survives just where image_layer is filled.
    const Row rows[] = {
        {"a background stripe of a layer of several", 16, {1, 2}, 0, 16},
        {"a foreground stripe, single", 16, {3, 1}, 1, 16},
        {"a page of a multipage file keeps the page bit", 2 | 1, {}, 0, 2},
        {"a single page drops the page bit", 2, {}, 1, 0},
        {"the MRC bit is not kept outside an MRC page", 16, {}, 0, 0},
    };
    const Bytes pixels(8 * 4, 0x55);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        StatusLog log;
        MemoryOutputStorage out(8192);
        std::unique_ptr<RstWriteTIFFMultiPageManager> m(
            RstWriteTIFFMultiPageManager::create(&out, r.pageLimit, 0x4949));
        RstRead* reader = RstReadRawFromByteArray::create(
            pixels.data(), image(8, 4, 8, 1, RstColorType::gray()), 8, false, false);
        ASSERT_NE(reader, nullptr);
        RstWriteTIFFOption option(200, 200, 0, 0, nullptr);
        option.new_subfile_type = r.subfile;
        option.image_layer = r.layer;
        RstWrite* w = RstWriteTIFF::create(reader, m.get(), &option);
        ASSERT_NE(w, nullptr);
        while (w->write()) {
        }
        w->release();
        const Bytes b = bytes_of(out);
        // Eight bytes of file header, two of entry count and one entry of 12 are the least that
        // the reads below can touch.
        ASSERT_GE(b.size(), 22u);
        // The file header keeps the offset of the first directory at byte 4. The files here are
        // little-endian, so the default order of u32_at() fits.
        const uint32_t ifd = u32_at(b, 4);
        // The first entry of a written directory is NewSubfileType.
        EXPECT_EQ(b[ifd + 2] | b[ifd + 3] << 8, 254);
        EXPECT_EQ(u32_at(b, ifd + 2 + 8), r.written);
    }
}

} // namespace
