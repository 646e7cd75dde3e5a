/*
 * Checks how TIFF headers are read from small files assembled in memory. A TiffBuilder lays out
 * data and directories, Read wraps the bytes in a storage and constructs the header, and the tests
 * compare the parsed fields and the read status. Some files are built in both byte orders to show
 * that the result does not depend on it, others are patched after building to damage one spot. The
 * consistency checks run inside the constructor, so a StatusLog has to exist before the header
 * does. With the default flags a conflict is repaired and logged, with flags 1 it is thrown as an
 * RstStatus.
 */
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/tiff/RstReadTIFFHeader.h"
#include "compactpdf/rst/tiff/RstReadTIFFIFDEntry.h"
#include "tests/compactpdf/rst/tiff/TiffTestSupport.h"
#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {
using tifftest::StatusLog;
using tifftest::TiffBuilder;

/// A header read from built bytes (kept alive with the storage).
struct Read {
    // Page 0 takes the constructor without a page number, which reads the chain from its first
    // directory; another value asks for that page, counted from 1. The header is created in the
    // body, when the storage it reads through already exists.
    explicit Read(std::vector<uint8_t> b, uint8_t flags = 3, uint32_t page = 0)
        : bytes(std::move(b)), storage(bytes.data(), static_cast<int32_t>(bytes.size())) {
        header.reset(page == 0 ? new RstReadTIFFHeader(&storage, flags)
                               : new RstReadTIFFHeader(&storage, page, true, flags));
    }
    // The order of these three members matters: storage points into bytes and the header reads
    // through storage. They are built in this order and destroyed in reverse, so the header goes
    // first and the bytes last.
    std::vector<uint8_t> bytes;
    ByteArrayInputStorage storage;
    RstPrivateHeaderPtr<RstReadTIFFHeader> header;
};

std::vector<uint8_t> gray_page(bool big, uint32_t pages = 1) {
    TiffBuilder b(big);
    // Sixteen bytes are one strip of 4 x 4 pixels at 8 bits. The pages share it, which does no
    // harm because these tests look at headers and not at pixels.
    const uint32_t off = b.data(std::vector<uint8_t>(16, 0x5A));
    for (uint32_t i = 0; i < pages; ++i)
        b.page(4, 4, 8, 1, 1, off, 16);
    return b.build();
}

TEST(RstReadTIFFHeaderTest, ReadsAPageInEitherByteOrder) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        StatusLog log;
        Read r(gray_page(big));
        const RstReadTIFFHeader& h = *r.header;
        EXPECT_EQ(h.read_status, 1);
        EXPECT_EQ(h.byte_order, big ? 0x4D4Du : 0x4949u);
        EXPECT_EQ(h.image_width, 4u);
        EXPECT_EQ(h.image_length, 4u);
        EXPECT_EQ(h.bits_per_sample, (std::vector<uint16_t>{8}));
        EXPECT_EQ(h.photometric_interpretation, 1u);
        // The builder puts the first data block right behind the 8-byte file header, hence offset
        // 8.
        EXPECT_EQ(h.strip_offsets, (std::vector<uint32_t>{8}));
        EXPECT_EQ(h.strip_byte_counts, (std::vector<uint32_t>{16}));
        // The resolution is not passed to page(); 300/1 is what the builder writes by itself.
        EXPECT_EQ(h.x_resolution, (RstRational{300, 1}));
        EXPECT_TRUE(log.all().empty());
    }
}

TEST(RstReadTIFFHeaderTest, FileHeaderAndPageNumbers) {
    std::vector<uint8_t> v43 = gray_page(false);
    // Byte 2 is the low byte of the version in a little-endian file, so the 42 there becomes 43.
    v43[2] = 43;
    EXPECT_EQ(Read(v43).header->image_width, 4u) << "the version is not compared with 42";

    std::vector<uint8_t> notTiff = gray_page(false);
    // The two byte-order characters now disagree, M followed by I, which is neither of the two
    // valid marks.
    notTiff[0] = 0x4D;
    EXPECT_EQ(Read(notTiff).header->read_status, UNKNOWN_FORMAT);
    EXPECT_EQ(Read({0x49, 0x49, 42}).header->read_status, UNKNOWN_FORMAT) << "shorter than a file header";

    // Page numbers start at 1, so 3 is one past the end of a two-page file. The header object
    // still exists; its width stays 0 and read_status gives the reason.
    Read third(gray_page(true, 2), 3, 3);
    EXPECT_EQ(third.header->read_status, INVALID_PAGE_NUMBER);
    EXPECT_EQ(third.header->image_width, 0u);

    // Without a page number the constructor reads the whole chain: three linked headers, with null
    // after the last.
    Read all(gray_page(true, 3));
    ASSERT_NE(all.header->next_page_header(), nullptr);
    ASSERT_NE(all.header->next_page_header()->next_page_header(), nullptr);
    EXPECT_EQ(all.header->next_page_header()->next_page_header()->next_page_header(), nullptr);
}

TEST(RstReadTIFFHeaderTest, LoopingChainsEnd) {
    TiffBuilder b;
    const uint32_t off = b.data(std::vector<uint8_t>(16, 1));
    b.page(4, 4, 8, 1, 1, off, 16);
    b.page(4, 4, 8, 1, 1, off, 16);
    b.next(1, 0); // the second page points back at the first
    const std::vector<uint8_t> bytes = b.build();
    Read all(bytes);
    ASSERT_NE(all.header->next_page_header(), nullptr);
    // The walk itself would hang on an endless chain. The bound of 3 leaves room for a reader that
    // notices the loop only after reading the first directory a second time.
    int pages = 1;
    for (auto* p = all.header->next_page_header(); p != nullptr; p = p->next_page_header())
        ++pages;
    EXPECT_LE(pages, 3) << "the loop is not followed forever";

    // A reader that simply followed the offsets would go round the two directories until it had
    // counted to a million and hand back one of them. The number has to be refused instead.
    Read far(bytes, 3, 1000000);
    EXPECT_EQ(far.header->read_status, INVALID_PAGE_NUMBER);

    TiffBuilder self;
    const uint32_t o2 = self.data(std::vector<uint8_t>(16, 1));
    const std::size_t p = self.page(4, 4, 8, 1, 1, o2, 16);
    // A directory that names itself as its successor is still a readable page, so its status stays
    // 1.
    self.next(p, p);
    Read selfLoop(self.build());
    EXPECT_EQ(selfLoop.header->read_status, 1);
}

// The chain of pages passes over the directories that are no pages of their own, unread: reduced-resolution
// copies (NewSubfileType bit 0, an overview in tiles, one without strips) and transparency masks (bit 2); a
// page of a multipage file (bit 1) is a page.
TEST(RstReadTIFFHeaderTest, TheChainOfPagesPassesOverReducedCopiesAndMasks) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        TiffBuilder b(big);
        const uint32_t off = b.data(std::vector<uint8_t>(16, 0x5A));
        b.page(4, 4, 8, 1, 1, off, 16);
        const std::size_t overview = b.ifd(); // tiled, which no page may be, and without its tiles' data
        // Tag 254 is NewSubfileType, 256 and 257 are the image width and length, 322 and 323 the
        // tile width and length. There are no strip offsets, so reading this directory as a page
        // would be an error.
        b.longs(overview, 254, {1});
        b.longs(overview, 256, {2});
        b.longs(overview, 257, {2});
        b.longs(overview, 322, {16});
        b.longs(overview, 323, {16});
        const std::size_t mask = b.page(4, 4, 1, 1, 4, off, 2);
        b.longs(mask, 254, {4});
        // No other directory here is 2 x 8, so the width and length checked below identify this
        // page.
        const std::size_t second = b.page(2, 8, 8, 1, 1, off, 16);
        b.longs(second, 254, {2});
        // Type 5 sets bits 0 and 2 together. This directory comes last, so the chain also has to
        // end properly, with an end status of 0, when nothing but a skipped directory is left.
        const std::size_t reduced = b.page(2, 2, 8, 1, 1, off, 4);
        b.longs(reduced, 254, {5});
        StatusLog log;
        Read all(b.build());
        EXPECT_EQ(all.header->read_status, 1);
        const RstReadTIFFFXHeader* next = all.header->next_page_header();
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->image_width, 2u);
        EXPECT_EQ(next->image_length, 8u);
        EXPECT_EQ(next->next_page_header(), nullptr);
        EXPECT_EQ(all.header->chain_end_status(), 0);
    }
}

// The first directory of a chain is read whatever it is: its header tells by its NewSubfileType whether it
// is a page (none, a page of a multipage file, an MRC page) or none (a reduced-resolution copy, a
// transparency mask, or both, with or without the multipage bit), as the chain's walk tells the others.
TEST(RstReadTIFFHeaderTest, TheFirstDirectoryTellsWhetherItIsAPage) {
    struct Row {
        uint32_t type; // NewSubfileType; 0: the tag left out
        bool page;
    };
    // A directory is a page when neither bit 0 nor bit 2 is set, whatever the other bits say: 18
    // is 16 + 2 and counts, 21 is 16 + 4 + 1 and does not.
    const Row rows[] = {{0, true},  {2, true},  {16, true}, {18, true}, {1, false},
                        {4, false}, {5, false}, {3, false}, {6, false}, {21, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE("NewSubfileType " + std::to_string(row.type));
        TiffBuilder b;
        const uint32_t off = b.data(std::vector<uint8_t>(16, 0x5A));
        const std::size_t first = b.page(4, 4, 8, 1, 1, off, 16);
        if (row.type != 0)
            b.longs(first, 254, {row.type});
        Read r(b.build());
        ASSERT_EQ(r.header->read_status, 1);
        EXPECT_EQ(r.header->is_page(), row.page);
        // The static test on the bare number has to give the same answer as the header read from
        // the file.
        EXPECT_EQ(RstReadTIFFHeaderBase::is_page_subfile_type(row.type), row.page);
    }
}

TEST(RstReadTIFFHeaderTest, SubIFDsAreReadAndLoopsAmongThemEnd) {
    TiffBuilder b;
    const uint32_t off = b.data(std::vector<uint8_t>(16, 1));
    const std::size_t main = b.page(4, 4, 8, 1, 1, off, 16);
    const std::size_t sub = b.page(2, 2, 8, 1, 1, off, 4);
    // Neither directory follows the other in the chain, so the second can be reached only through
    // tag 330, SubIFDs.
    b.next(main, TiffBuilder::kEnd);
    b.next(sub, TiffBuilder::kEnd);
    // SubIFD offsets are only known after building: build once to learn where the second directory is.
    std::vector<uint8_t> first = b.build();
    // The zeros hold the place of the real offsets. A single LONG sits inside its 12-byte entry,
    // so filling in the value later moves nothing, whereas adding the entry after measuring would
    // shift the second directory.
    b.longs(main, 330, {0});
    b.longs(sub, 330, {0});
    std::vector<uint8_t> probe = b.build();
    ByteArrayInputStorage s(probe.data(), static_cast<int32_t>(probe.size()));
    RstTIFFFileHeader fh;
    ASSERT_TRUE(read_file_header(&s, fh));
    const uint32_t mainAt = fh.first_ifd;
    // A directory is a 2-byte count, 12 bytes an entry and a 4-byte next offset. Thirteen entries,
    // twelve from page() and the SubIFDs one, make 2 + 156 + 4 = 162 bytes. The sum has to change
    // if page() writes another field, and it needs the two directories to lie back to back.
    const uint32_t subAt = mainAt + 2 + 12 * 13 + 4;
    b.longs(main, 330, {subAt});
    b.longs(sub, 330, {mainAt}); // points back at its parent
    Read r(b.build());
    ASSERT_EQ(r.header->children().size(), 1u);
    auto* child = static_cast<RstReadTIFFFXHeader*>(r.header->children()[0].get());
    EXPECT_EQ(child->image_width, 2u);
    EXPECT_TRUE(child->children().empty()) << "the SubIFD that points back is not read again";
    (void)first;
}

TEST(RstReadTIFFHeaderTest, UnreadableDirectoriesMarkThePage) {
    struct Row {
        std::vector<uint8_t> bytes;
        const char* why;
    };
    std::vector<uint8_t> truncated = gray_page(false);
    // The directory lies behind the data, so cutting 30 bytes off the end leaves it incomplete.
    truncated.erase(truncated.end() - 30, truncated.end());
    TiffBuilder past;
    past.page(4, 4, 8, 1, 1, 8, 16);
    past.field(0, 320, 3, 768, 0x7FFF0000); // a ColorMap far past the end of the file
    TiffBuilder wrap;
    wrap.page(4, 4, 8, 1, 1, 8, 16);
    // A size of 0 would look small enough for the 4-byte value field, so the count must be refused
    // and not taken for a short inline value.
    wrap.field(0, 291, 3, 0x80000000u, 8); // 2^31 SHORTs: the byte size wraps to 0 in 32 bits
    std::vector<uint8_t> zero = gray_page(false);
    std::vector<uint8_t> many = gray_page(false);
    {
        // The position of the directory comes from the file header. Both copies have the same
        // layout, so one lookup serves to patch the two.
        ByteArrayInputStorage s(zero.data(), static_cast<int32_t>(zero.size()));
        RstTIFFFileHeader fh;
        ASSERT_TRUE(read_file_header(&s, fh));
        zero[fh.first_ifd] = 0;
        zero[fh.first_ifd + 1] = 0;
        // The count is stored low byte first: 0x01 then 0x04 is 0x0401, or 1025, one more than the
        // limit.
        many[fh.first_ifd] = 0x01;
        many[fh.first_ifd + 1] = 0x04; // 1025 entries
    }
    const Row rows[] = {
        {truncated, "the file ends inside the directory"},
        {past.build(), "an out-of-line value past the end of the file"},
        {wrap.build(), "a count whose byte size wraps"},
        {zero, "a directory of no entries"},
        {many, "a directory of more than 1024 entries"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        Read read(r.bytes);
        // A directory that was read well has status 1. Failures are codes of 0 or less, and which
        // of them is given is left open here.
        EXPECT_LE(read.header->read_status, 0);
    }
}

TEST(RstReadTIFFHeaderTest, EntryValuesInEveryIntegerType) {
    TiffBuilder b(true);
    const std::size_t i = b.ifd();
    // raw() takes the tag, the type, the count and the four bytes of the value field. The tags run
    // from 1 to 10 in order, so e[n] below holds tag n + 1.
    b.raw(i, 1, 3, 2, {0x00, 0x05, 0x00, 0x07});
    // The fourth byte, 9, lies beyond the count of 3 and must not show up in the result.
    b.raw(i, 2, 1, 3, {1, 2, 3, 9});
    // This entry and the next hold the same bytes FF FE, typed SSHORT and SHORT: -2 against 65534.
    // The type decides how the value is widened.
    b.raw(i, 3, 8, 1, {0xFF, 0xFE, 0, 0});
    b.raw(i, 4, 3, 1, {0xFF, 0xFE, 0, 0});
    // 0x0000012C is 300, and its low byte 0x2C is the 44 expected when the entry is read as bytes.
    b.raw(i, 5, 4, 1, {0, 0, 0x01, 0x2C});
    b.raw(i, 6, 2, 4, {'a', 'b', 'c', 0});
    b.raw(i, 7, 2, 4, {'a', 'b', 0, 0});
    b.rational(i, 8, 255, 2);
    b.raw(i, 9, 16, 1, {0, 0, 0, 42});
    // Three SHORTs do not fit the entry: they lie out of line, as a StripByteCounts of three strips.
    b.shorts(i, 10, {40000, 3, 65535});
    std::vector<uint8_t> bytes = b.build();
    ByteArrayInputStorage storage(bytes.data(), static_cast<int32_t>(bytes.size()));
    RstTIFFFileHeader fh;
    ASSERT_TRUE(read_file_header(&storage, fh));
    // dir.read() is given no offset and starts where the storage stands, so the seek has to come
    // first.
    storage.seek(static_cast<int32_t>(fh.first_ifd));
    RstTIFFDataInput in(&storage, rst_tiff_byte_order_code(fh.byte_order));
    RstReadTIFFImageFileDirectory dir;
    ASSERT_EQ(dir.read(in, true), 10u);
    const auto& e = dir.entries;

    std::vector<uint16_t> shorts;
    ASSERT_TRUE(read_shorts(e[0], in, shorts));
    EXPECT_EQ(shorts, (std::vector<uint16_t>{5, 7}));
    // Taken as one number the field is 0x00050007, or 327687. Code that needs the first SHORT of
    // several has to call read_shorts().
    EXPECT_NE(e[0].value(), 5u) << "the scalar of two values is the raw field";
    ASSERT_TRUE(read_shorts(e[1], in, shorts));
    EXPECT_EQ(shorts, (std::vector<uint16_t>{1, 2, 3}));
    std::vector<uint32_t> longs;
    ASSERT_TRUE(read_longs(e[2], in, longs));
    EXPECT_EQ(longs, (std::vector<uint32_t>{4294967294u})) << "SSHORT sign-extends";
    ASSERT_TRUE(read_longs(e[3], in, longs));
    EXPECT_EQ(longs, (std::vector<uint32_t>{65534u})) << "SHORT zero-extends";
    EXPECT_EQ(e[2].value(), 4294967294u) << "an inline SSHORT keeps its sign as a scalar too";
    EXPECT_EQ(e[3].value(), 65534u) << "an inline SHORT scalar is not sign-extended";
    ASSERT_TRUE(e[9].is_offset());
    ASSERT_TRUE(read_longs(e[9], in, longs));
    EXPECT_EQ(longs, (std::vector<uint32_t>{40000u, 3u, 65535u})) << "out-of-line SHORTs zero-extend";
    ASSERT_TRUE(read_shorts(e[9], in, shorts));
    EXPECT_EQ(shorts, (std::vector<uint16_t>{40000, 3, 65535}));
    std::vector<uint8_t> low;
    ASSERT_TRUE(read_bytes(e[4], in, low));
    EXPECT_EQ(low, (std::vector<uint8_t>{44})) << "a LONG into bytes keeps its low byte";
    std::string s;
    ASSERT_TRUE(read_string(e[5], in, s));
    EXPECT_EQ(s, "abc");
    ASSERT_TRUE(read_string(e[6], in, s));
    // The length is passed because a plain literal would end at the NUL and give a string of two
    // characters.
    EXPECT_EQ(s, std::string("ab\0", 3)) << "only one trailing NUL is dropped";

    StatusLog log;
    // The 77 is a marker: a refused read has to leave the caller's vector as it was.
    longs = {77};
    EXPECT_FALSE(read_longs(e[7], in, longs));
    EXPECT_EQ(longs, (std::vector<uint32_t>{77}));
    EXPECT_TRUE(
        log.has(REC_UNKNOWN_ATTRIBUTE, "rst_read_tiff_ifd_entry_values() - unsupported TIFF Tag Type"));
    RstRational r;
    ASSERT_TRUE(read_rational(e[7], in, r));
    EXPECT_EQ(r, (RstRational{255, 2}));

    // Clearing drops the report about the refused rational, so the empty log below speaks for type
    // 16 alone.
    log.clear();
    EXPECT_TRUE(RstTIFFIFDReader::expect_long(e[8])) << "an unknown type counts as LONG";
    EXPECT_FALSE(e[8].is_offset());
    EXPECT_EQ(e[8].value(), 42u);
    EXPECT_TRUE(log.all().empty());
    // There are two grades of mismatch: a LONG where a SHORT is expected passes with a REC_
    // report, a string is refused with the plain status.
    EXPECT_TRUE(RstTIFFIFDReader::expect_short(e[4]));
    EXPECT_TRUE(log.has(REC_INVALID_ATTRIBUTE, "RstTIFFIFDReader::check_tag_type()")) << "LONG is tolerated";
    EXPECT_FALSE(RstTIFFIFDReader::expect_short(e[5]));
    EXPECT_TRUE(log.has(INVALID_ATTRIBUTE, "RstTIFFIFDReader::check_tag_type()"));
}

TEST(RstReadTIFFHeaderTest, ConsistencyRepairs) {
    // edit changes directory 0 of a valid 4 x 4 gray page, status is the report this should cause,
    // and check looks at the resulting header. The lambdas capture nothing, which lets them
    // convert to plain function pointers.
    struct Row {
        void (*edit)(TiffBuilder&);
        int32_t status; // 0: no report expected
        void (*check)(const RstReadTIFFHeader&);
        const char* why;
    };
    const Row rows[] = {
        {[](TiffBuilder& b) {
             // Compression 4 is T.6, while page() has set photometric 1, black-is-zero. The reader
             // turns that into 0.
             b.shorts(0, 259, {4});
             b.shorts(0, 258, {1});
         },
         REC_INVALID_CSPACE, [](const RstReadTIFFHeader& h) { EXPECT_EQ(h.photometric_interpretation, 0u); },
         "CCITT data is white-is-zero"},
        {[](TiffBuilder& b) {
             b.shorts(0, 262, {2});
             b.remove(0, 277);
             b.shorts(0, 258, {8, 8, 8});
         },
         REC_INVALID_DEPTH,
         [](const RstReadTIFFHeader& h) {
             EXPECT_EQ(h.samples_per_pixel, 3u);
             EXPECT_EQ(h.bits_per_sample.size(), 3u);
         },
         "RGB without SamplesPerPixel gets three"},
        {[](TiffBuilder& b) {
             // Photometric 2 is RGB, which needs three samples, so a count of 0 is replaced by 3.
             b.shorts(0, 262, {2});
             b.shorts(0, 277, {0});
         },
         REC_NO_DEPTH, [](const RstReadTIFFHeader& h) { EXPECT_EQ(h.samples_per_pixel, 3u); },
         "RGB with SamplesPerPixel 0"},
        {[](TiffBuilder& b) {
             // Gray uses one sample, so 3 - 1 = 2 remain, and both are entered as 0, which stands
             // for unspecified data.
             b.shorts(0, 277, {3});
             b.shorts(0, 258, {8, 8, 8});
         },
         REC_INVALID_DEPTH,
         [](const RstReadTIFFHeader& h) {
             EXPECT_EQ(h.samples_per_pixel, 3u);
             EXPECT_EQ(h.bits_per_sample, (std::vector<uint16_t>{8, 8, 8}));
             EXPECT_EQ(h.extra_samples, (std::vector<uint16_t>{0, 0}));
         },
         "gray with three samples and no ExtraSamples: the two after the grey are extra samples"},
        {[](TiffBuilder& b) {
             // RGB uses three of the five samples and leaves two. The list names one, of type 2,
             // so a 0 is appended after it.
             b.shorts(0, 262, {2});
             b.shorts(0, 277, {5});
             b.shorts(0, 258, {8, 8, 8, 8, 8});
             b.shorts(0, 338, {2});
         },
         REC_INVALID_DEPTH,
         [](const RstReadTIFFHeader& h) {
             EXPECT_EQ(h.samples_per_pixel, 5u);
             EXPECT_EQ(h.extra_samples, (std::vector<uint16_t>{2, 0})) << "the listed one kept, one added";
         },
         "RGB of five samples listing one extra sample"},
        {[](TiffBuilder& b) { b.remove(0, 282); }, REC_NO_RESOLUTION,
         [](const RstReadTIFFHeader& h) {
             EXPECT_EQ(h.x_resolution, (RstRational{0, 1}));
         },
         "no XResolution"},
        {[](TiffBuilder& b) { b.longs(0, 278, {0xFFFFFFFFu}); }, 0,
         [](const RstReadTIFFHeader& h) { EXPECT_EQ(h.rows_per_strip, 4u); },
         "RowsPerStrip 2^32-1 with one strip is the image length"},
        {[](TiffBuilder& b) {
             // One row a strip makes four strips, but three byte counts are given. A 0 is added
             // for the fourth, so both lists keep the same length.
             b.longs(0, 273, {8, 12, 16, 20});
             b.longs(0, 279, {4, 4, 4});
             b.longs(0, 278, {1});
         },
         REC_INVALID_ATTRIBUTE,
         [](const RstReadTIFFHeader& h) {
             EXPECT_EQ(h.strip_byte_counts, (std::vector<uint32_t>{4, 4, 4, 0}));
         },
         "fewer byte counts than strips"},
        {[](TiffBuilder& b) {
             b.shorts(0, 262, {2});
             b.shorts(0, 277, {3});
             b.shorts(0, 258, {8, 8, 8});
             b.rational(0, 532, 255, 2);
             // Type 5 is RATIONAL, and the numbers pair up as 0/1 and 255/2. The second is 127.5
             // and rounds up to 128.
             b.values(0, 532, 5, {0, 1, 255, 2}, 2);
         },
         0,
         [](const RstReadTIFFHeader& h) {
             EXPECT_EQ(h.reference_black_white_long, (std::vector<uint32_t>{0, 128}));
         },
         "ReferenceBlackWhite rationals round to the long form"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        TiffBuilder b;
        const uint32_t off = b.data(std::vector<uint8_t>(48, 0));
        b.page(4, 4, 8, 1, 1, off, 16);
        // The edit has to follow page(), because it replaces or removes fields set there.
        r.edit(b);
        StatusLog log;
        Read read(b.build());
        if (r.status != 0)
            EXPECT_TRUE(log.has(r.status));
        else
            EXPECT_TRUE(log.all().empty());
        r.check(*read.header);
    }
}

TEST(RstReadTIFFHeaderTest, StrictFlagsRaiseWhatTheLenientOnesRepair) {
    TiffBuilder b;
    const uint32_t off = b.data(std::vector<uint8_t>(16, 0));
    // Photometric 1 with T.6 coding is the same conflict that the default flags repair to
    // white-is-zero.
    b.page(4, 4, 1, 1, 1, off, 16);
    b.shorts(0, 259, {4});
    const std::vector<uint8_t> bytes = b.build();
    StatusLog log(true);
    try {
        // The constructor itself has to throw; getting past it means that the conflict was let
        // through.
        Read strict(bytes, 1);
        FAIL() << "a conflict with read flags 1 is an error";
    } catch (const RstStatus& s) {
        EXPECT_EQ(s.status(), INVALID_CSPACE);
    }
}

TEST(RstReadTIFFHeaderTest, MissingStripOffsetsFailTheDirectory) {
    TiffBuilder b;
    b.page(4, 4, 8, 1, 1, 8, 16);
    // Tag 273 is StripOffsets. Without it the pixels cannot be found, so the report is a plain
    // error and not one of the REC_ repairs.
    b.remove(0, 273);
    StatusLog log;
    Read r(b.build());
    EXPECT_TRUE(log.has(INVALID_ATTRIBUTE,
                        "RstTIFF6IFDReader::validate_consistency() - strip_offsets doesn't exist."));
}

} // namespace
