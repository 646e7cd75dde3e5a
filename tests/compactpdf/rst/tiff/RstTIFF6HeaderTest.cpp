/*
 * Checks how a TIFF directory header turns its tag values into the library's image description:
 * coding, colour type, palette, resolution and strip layout, and back again for photometric values
 * and palettes. Most tests fill public tag fields on a fresh header and then call a method that
 * derives its answer from them, often from a table of rows. Where bad input is covered, a status
 * log is created before the call, and the test checks both the reported status and the fallback
 * value returned. The last tests use the TIFF-FX header for MRC and JBIG page classification and
 * for Lab decode ranges.
 */
#include "compactpdf/rst/bilevel/RstMHOption.h"
#include "compactpdf/rst/bilevel/RstMMROption.h"
#include "compactpdf/rst/bilevel/RstMROption.h"
#include "compactpdf/rst/colour/RstCMYColorType.h"
#include "compactpdf/rst/colour/RstCMYKColorType.h"
#include "compactpdf/rst/colour/RstGrayColorType.h"
#include "compactpdf/rst/colour/RstGrayReverseColorType.h"
#include "compactpdf/rst/colour/RstLABColorType.h"
#include "compactpdf/rst/colour/RstLstarColorType.h"
#include "compactpdf/rst/colour/RstRGBColorType.h"
#include "compactpdf/rst/colour/RstYCbCrColorType.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/tiff/RstReadTIFFFXHeader.h"
#include "compactpdf/rst/tiff/RstTIFF6Header.h"
#include "compactpdf/rst/tiff/RstTIFFFXHeader.h"
#include "tests/compactpdf/rst/tiff/TiffTestSupport.h"

#include <gtest/gtest.h>

namespace {

// With no tag set, the header must still describe a valid bilevel image. The expected colour type
// is the same shared instance that photometric 0 gives in the mapping table further down.
TEST(RstTIFF6HeaderTest, DefaultHeaderIsOneBitWhiteIsZeroWithoutColourMap) {
    RstTIFF6Header t;
    const RstHeader& h = t.header();
    EXPECT_EQ(h.width, 0);
    EXPECT_EQ(h.height, 0);
    EXPECT_EQ(h.bits_per_sample, 1);
    EXPECT_EQ(h.samples_per_pixel, 1);
    EXPECT_EQ(h.coding, RstHeader::CODING_RAW);
    EXPECT_EQ(h.color_type, RstGrayReverseColorType::instance());
    EXPECT_FALSE(h.colormap);
}

// The coding depends on the compression alone except for value 3, where the lowest bit of
// t4_options decides between MH and MR.
TEST(RstTIFF6HeaderTest, CompressionMapsToCoding) {
    struct Row {
        uint32_t compression;
        uint32_t t4;
        int32_t coding;
        const char* why;
    };
    const Row rows[] = {
        {1, 0, RstHeader::CODING_RAW, "uncompressed"},
        {2, 0, RstHeader::CODING_MH, "CCITT RLE is one-dimensional"},
        {3, 0, RstHeader::CODING_MH, "T.4 without 2-D coding"},
        {3, 1, RstHeader::CODING_MR, "T.4 with 2-D coding"},
        {4, 0, RstHeader::CODING_MMR, "T.6"},
        {5, 0, RstHeader::CODING_TIFF_LZW, "LZW"},
        {6, 0, RstHeader::CODING_JPEG, "old-style JPEG"},
        {7, 0, RstHeader::CODING_JPEG, "JPEG"},
        {9, 0, RstHeader::CODING_JBIG, "JBIG T.85"},
        {10, 0, RstHeader::CODING_JBIG_COLOR, "JBIG T.43"},
        {32773, 0, RstHeader::CODING_PACKBITS, "PackBits"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        RstTIFF6Header t;
        t.set_compression(r.compression);
        // The options are set after the compression, so encode_type() has to combine the two when
        // it is called. Fixing the coding inside set_compression() would break the 2-D row.
        t.t4_options = r.t4;
        EXPECT_EQ(t.encode_type(), r.coding);
    }
}

// An unsupported value does not stop the caller: it gets raw coding as the answer, and only the
// reported status tells this apart from real uncompressed data.
TEST(RstTIFF6HeaderTest, UnknownCompressionReportsAndAnswersRaw) {
    tifftest::StatusLog log;
    RstTIFF6Header t;
    t.set_compression(8);
    EXPECT_EQ(t.encode_type(), RstHeader::CODING_RAW);
    EXPECT_TRUE(log.has(UNKNOWN_COMPRESS, "RstTIFFHeader::encode_type()"));
}

// The photometric value alone is not enough: the sample count splits 5 into CMYK or CMY, and 10
// into L* or Lab. ICCLab and ITULab with three samples must give two different Lab instances.
TEST(RstTIFF6HeaderTest, PhotometricMapsToColourType) {
    struct Row {
        uint32_t photometric;
        uint32_t samples;
        bool colourMap;
        // Colour types are shared instances, so the comparison is by address. An equal but
        // separately built type would fail.
        const RstColorType* expected;
        const char* why;
    };
    const Row rows[] = {
        {0, 1, false, RstGrayReverseColorType::instance(), "white is zero"},
        {1, 1, false, RstGrayColorType::instance(), "black is zero"},
        {4, 1, false, RstGrayColorType::instance(), "transparency mask reads as gray"},
        {2, 3, false, RstRGBColorType::instance(), "RGB"},
        {3, 1, true, RstRGBColorType::instance(), "palette"},
        {5, 4, false, RstCMYKColorType::instance(), "separated with four inks"},
        {5, 3, false, RstCMYColorType::instance(), "separated with three inks"},
        {6, 3, false, RstYCbCrColorType::instance(), "YCbCr"},
        {8, 1, false, RstLstarColorType::instance(), "CIELab with one sample is L*"},
        {9, 3, false, RstLABColorType::instance(), "ICCLab with three samples"},
        {10, 1, false, RstLstarColorType::instance(), "ITULab with one sample is L*"},
        {10, 3, false, RstLABColorType::itu_instance(), "ITULab with three samples"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        RstTIFF6Header t;
        t.photometric_interpretation = r.photometric;
        t.samples_per_pixel = r.samples;
        // Six values are two entries of three channels, which is what the default depth of one bit
        // can address.
        if (r.colourMap)
            t.color_map.assign(6, 0);
        EXPECT_EQ(t.color_type(), r.expected);
    }
}

// Unlike an unknown compression, an unknown photometric value has no fallback, so callers of
// color_type() must be ready for null.
TEST(RstTIFF6HeaderTest, UnknownPhotometricReportsAndGivesNoColourType) {
    tifftest::StatusLog log;
    RstTIFF6Header t;
    t.photometric_interpretation = 7;
    EXPECT_EQ(t.color_type(), nullptr);
    EXPECT_TRUE(log.has(UNKNOWN_CSPACE));
}

// The value goes through header() into a colour type and back. Photometric 4 could not survive
// this by type alone, because it shares the gray instance with 1.
TEST(RstTIFF6HeaderTest, PhotometricForRoundTripsTheColourTypes) {
    for (uint32_t p : {0u, 1u, 2u, 6u}) {
        SCOPED_TRACE(p);
        RstTIFF6Header t;
        t.photometric_interpretation = p;
        t.samples_per_pixel = p == 2 || p == 6 ? 3 : 1;
        EXPECT_EQ(RstTIFF6Header::photometric_for(t.header()), p);
    }
    // If the gray test came first in photometric_for(), this header would be written as plain gray
    // and the L* meaning would be lost.
    RstHeader lstar;
    lstar.color_type = RstLstarColorType::instance();
    EXPECT_EQ(RstTIFF6Header::photometric_for(lstar), 10u) << "L* answers gray too but is tested first";
    RstHeader cmyk;
    cmyk.color_type = RstCMYKColorType::instance();
    EXPECT_EQ(RstTIFF6Header::photometric_for(cmyk), 5u);
}

// Only the third of the three depths differs, hence one report. The conversion still completes and
// gives 8 bits.
TEST(RstTIFF6HeaderTest, MixedBitsPerSampleReportsOncePerMismatch) {
    tifftest::StatusLog log;
    RstTIFF6Header t;
    t.photometric_interpretation = 2;
    t.samples_per_pixel = 3;
    t.bits_per_sample = {8, 8, 16};
    RstHeader h;
    t.rst_header(h);
    EXPECT_EQ(log.count(UNKNOWN_DEPTH), 1u);
    EXPECT_EQ(h.bits_per_sample, 8);
}

// The tag stores all reds, then all greens, then all blues, while the colormap object interleaves
// them. At 8 bits each plane has 256 slots, giving 768 values with planes starting at 0, 256 and
// 512.
TEST(RstTIFF6HeaderTest, PaletteWrittenAndReadBack) {
    RstTIFF6Header t;
    t.bits_per_sample = {8};
    const uint8_t entries[] = {10, 20, 30, 40, 50, 60, 255, 0, 128};
    RstCountedHandle<RstColormap> map(new RstColormap(8, 3, 3, entries));
    t.rst_colormap(map);
    ASSERT_EQ(t.color_map.size(), 768u);
    // Multiplying by 257 stretches 8 bits to 16 so that 255 becomes exactly 65535; a shift by 8
    // would stop at 65280.
    EXPECT_EQ(t.color_map[0], 10 * 257);
    EXPECT_EQ(t.color_map[256], 20 * 257);
    EXPECT_EQ(t.color_map[512], 30 * 257);
    EXPECT_EQ(t.color_map[2], 255 * 257);
    EXPECT_EQ(t.color_map[514], 128 * 257);
    // Just three entries were supplied, so slots from index 3 on in each plane are padded with
    // zero.
    EXPECT_EQ(t.color_map[3], 0);

    // The depth is left at its one-bit default here, so the 256 entries must come from the length
    // of the map, 768 / 3, and not from bits_per_sample.
    RstTIFF6Header back;
    back.color_map = t.color_map;
    auto read = back.rst_colormap();
    ASSERT_TRUE(read);
    ASSERT_EQ(read->entries(), 256);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(read->table()[i], entries[i]) << i;
}

// A colour map that the sample depth cannot address is refused, not cut or overrun.
TEST(RstTIFF6HeaderTest, OversizedPaletteIsRefused) {
    tifftest::StatusLog log;
    RstTIFF6Header t;
    // Four bits address 16 entries, so 17 is one too many. The refusal must leave color_map empty
    // rather than partly filled.
    t.bits_per_sample = {4};
    std::vector<uint8_t> entries(17 * 3, 7);
    RstCountedHandle<RstColormap> map(new RstColormap(8, 3, 17, entries.data()));
    t.rst_colormap(map);
    EXPECT_TRUE(log.has(INVALID_PARAM, "RstTIFFHeader::rst_colormap() - the colour map has more entries than "
                                       "bits_per_sample can address."));
    EXPECT_TRUE(t.color_map.empty());

    log.clear();
    // Exactly 16 entries is the limit and passes without a report, giving 16 * 3 = 48 values.
    RstCountedHandle<RstColormap> fits(new RstColormap(8, 3, 16, entries.data()));
    t.rst_colormap(fits);
    EXPECT_TRUE(log.all().empty());
    EXPECT_EQ(t.color_map.size(), 48u);
}

TEST(RstTIFF6HeaderTest, CodingOptionFollowsCompressionAndOptions) {
    RstTIFF6Header t;
    t.set_compression(3);
    // Bit 0 selects two-dimensional coding; the additional 4 must not disturb that choice.
    t.t4_options = 1 | 4;
    t.y_resolution = {196, 1};
    auto mr = t.coding_option();
    // The raw pointer is borrowed from the handle, so mr has to stay in scope while mrOption is
    // used.
    auto* mrOption = dynamic_cast<RstMROption*>(mr.get());
    ASSERT_NE(mrOption, nullptr);
    EXPECT_EQ(mrOption->k, 4);

    // The k parameter follows the vertical resolution: 196 gives 4, while 98 sits on the boundary
    // and still gives 2.
    t.y_resolution = {98, 1};
    auto mr2 = t.coding_option();
    ASSERT_NE(dynamic_cast<RstMROption*>(mr2.get()), nullptr);
    EXPECT_EQ(dynamic_cast<RstMROption*>(mr2.get())->k, 2) << "98 is not above 98";

    t.t4_options = 0;
    auto mh = t.coding_option();
    // Both casts are needed: the second rules out an MR option that also passes as an MH option.
    EXPECT_NE(dynamic_cast<RstMHOption*>(mh.get()), nullptr);
    EXPECT_EQ(dynamic_cast<RstMROption*>(mh.get()), nullptr);

    t.set_compression(4);
    EXPECT_NE(dynamic_cast<RstMMROption*>(t.coding_option().get()), nullptr);

    // Codings without parameters, such as PackBits, give an empty handle, so callers must test it
    // before use.
    t.set_compression(32773);
    EXPECT_FALSE(t.coding_option());
}

// Centimetre values are multiplied by 2.54, so 118 gives 299.72 and rounds to 300. A result of 0
// means the density is unknown, either because the unit is not absolute or because the denominator
// is zero.
TEST(RstTIFF6HeaderTest, DotsPerInchByUnit) {
    struct Row {
        RstRational r;
        uint32_t unit;
        int64_t dpi;
        const char* why;
    };
    const Row rows[] = {
        {{300, 1}, 2, 300, "inch"},
        {{118, 1}, 3, 300, "centimetre rounds 299.72"},
        {{300, 1}, 1, 0, "no absolute unit"},
        {{300, 0}, 2, 0, "zero denominator"},
        {{401, 2}, 2, 201, "200.5 rounds up"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        RstTIFF6Header t;
        t.x_resolution = r.r;
        t.resolution_unit = r.unit;
        EXPECT_EQ(t.x_dpi(), r.dpi);
    }
}

// The scaled numerator is truncated, not rounded: 2^31 / 3 is 715827882.67, which becomes
// 715827882 and halves to 357913941. Rounding up would give an odd number that could not be
// reduced. Negative input gives 0/1, since the fields are unsigned.
TEST(RstTIFF6HeaderTest, RationalFromDouble) {
    struct Row {
        double v;
        uint32_t n;
        uint32_t d;
    };
    // The denominator is 2^(32 - f) with f one more than the bits of the whole part, then reduced.
    const Row rows[] = {
        {1.0 / 3.0, 357913941u, 1u << 30}, // f = 1: 2^31, halved by the reduction
        {0.0, 0, 1},
        {2.0, 2, 1},
        {300.0, 300, 1},
        {1.5, 3, 2},
        {0.5, 1, 2},
        {72.5, 145, 2},
        {4.25, 17, 4},                  // whole part a power of two: f = 3
        {0.7, 1503238553u, 1u << 31},   // odd numerator: nothing to reduce
        {72.3, 303248179u, 1u << 22},   // f = 8: 2^24, reduced by 4
        {299.9, 1257871769u, 1u << 22}, // f = 10
        {-4.0, 0, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.v);
        const RstRational q = RstRational::from_double(r.v);
        EXPECT_EQ(q.numerator, r.n);
        EXPECT_EQ(q.denominator, r.d);
    }
}

// Reduction must work on the whole unsigned range; 0xFFFFFFFE and 0x80000000 would turn negative
// in signed 32-bit arithmetic.
TEST(RstTIFF6HeaderTest, RationalReduce) {
    struct Row {
        uint32_t n, d, rn, rd;
        const char* why;
    };
    const Row rows[] = {
        {600, 2, 300, 1, "common factor 2"},
        {1, 600, 1, 600, "numerator 1 unchanged"},
        {0, 5, 0, 1, "zero numerator gives denominator 1"},
        {300, 1, 300, 1, "denominator 1 unchanged"},
        {0xFFFFFFFEu, 0x80000000u, 0x7FFFFFFFu, 0x40000000u, "full 32-bit values"},
        {21, 14, 3, 2, "odd common factor 7"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        // The extra parentheses keep the commas inside the braces from being read as further macro
        // arguments.
        EXPECT_EQ(RstRational::reduce(r.n, r.d), (RstRational{r.rn, r.rd}));
    }
    EXPECT_EQ(RstRational::log_base(2, 1024), 10.0L);
    EXPECT_NEAR(static_cast<double>(RstRational::log_base(2, 72)), 6.169925, 1e-6);
    // These inputs have no usable logarithm quotient, so the results are fixed: value 1 gives 0,
    // and base 0 with another value gives 1.
    EXPECT_EQ(RstRational::log_base(0, 1), 0.0L);
    EXPECT_EQ(RstRational::log_base(0, 7), 1.0L);
}

// 1000 rows at 64 per strip is 15.625, rounded up to 16 strips. The last one holds the remainder,
// 1000 - 15 * 64 = 40 rows, and its height must not be reported as 64.
TEST(RstTIFF6HeaderTest, StripLayout) {
    RstTIFF6Header t;
    t.image_width = 10;
    t.image_length = 1000;
    t.rows_per_strip = 64;
    EXPECT_EQ(t.strip_count(t.image_width, t.image_length), 16u);
    t.strip_offsets.assign(16, 100);
    t.strip_byte_counts.assign(16, 5);
    std::vector<uint32_t> rows;
    // A failed assertion ends the test here, before the indexing below could run past an empty
    // vector.
    ASSERT_TRUE(t.strip_rows(rows));
    ASSERT_EQ(rows.size(), 16u);
    EXPECT_EQ(rows[0], 64u);
    EXPECT_EQ(rows[15], 40u);
    auto specs = t.tile_specs();
    ASSERT_TRUE(specs);
    EXPECT_EQ((*specs)[15].height, 40u);
    EXPECT_EQ((*specs)[15].width, 10u);
    EXPECT_EQ((*specs)[15].byte_count, 5u);

    RstTIFF6Header whole;
    whole.image_length = 1000;
    // The call also changes the header: it stores the image length in rows_per_strip, which the
    // next check relies on.
    EXPECT_EQ(whole.strip_count(0, 1000), 1u);
    EXPECT_EQ(whole.rows_per_strip, 1000u) << "0 becomes the image length when read";

    RstTIFF6Header open;
    // The largest length guards the rounding up. In 32 bits, length + rows - 1 would wrap to
    // 0xFFFFFFFD, and dividing by 0xFFFFFFFF would give 0 strips instead of 1.
    open.image_length = 0xFFFFFFFFu;
    open.rows_per_strip = 0;
    EXPECT_EQ(open.strips_per_image(), 1u);
}

TEST(RstTIFF6HeaderTest, OldStyleJpegIsOneStripAndTilesAreRefused) {
    RstTIFF6Header t;
    t.set_compression(6);
    t.image_width = 7;
    t.image_length = 9;
    t.jpeg_interchange_format = 5000;
    t.jpeg_interchange_format_length = 12000;
    // These three offsets must be ignored: with compression 6 the single spec takes its position
    // and size from the interchange format fields.
    t.strip_offsets = {1, 2, 3};
    auto specs = t.tile_specs();
    ASSERT_TRUE(specs);
    ASSERT_EQ(specs->size(), 1u);
    EXPECT_EQ((*specs)[0].offset, 5000u);
    EXPECT_EQ((*specs)[0].byte_count, 12000u);

    tifftest::StatusLog log;
    RstTIFF6Header tiled;
    // A nonzero tile width is enough to count as tiled; the result is then empty and a status is
    // reported.
    tiled.tile_width = 256;
    EXPECT_FALSE(tiled.tile_specs());
    EXPECT_TRUE(log.has(NOT_IMPLEMENTED, "RstTIFF6Header::tile_specs() - tiling is not supported"));
}

// Explicit row counts override rows_per_strip. By division, 40 rows at 64 per strip would be one
// strip, but the three listed counts, which add up to 40, give three.
TEST(RstTIFF6HeaderTest, StripRowCountsDecideTheStrips) {
    RstReadTIFFFXHeader t;
    t.image_length = 40;
    t.rows_per_strip = 64;
    t.strip_row_counts = {16, 16, 8};
    t.strip_offsets = {8, 9, 10};
    EXPECT_EQ(t.strip_count(0, 40), 3u);
    std::vector<uint32_t> rows;
    ASSERT_TRUE(t.strip_rows(rows));
    EXPECT_EQ(rows, (std::vector<uint32_t>{16, 16, 8}));
}

// Equality compares image content, not where or how it is stored. Calling header() on just one
// side makes its cached state differ, and read_status differs as well, yet neither may count.
TEST(RstTIFF6HeaderTest, EqualityIgnoresOffsetsByteOrderAndCaches) {
    RstTIFF6Header a;
    RstTIFF6Header b(RstTIFF6Types::kBigEndian);
    a.image_width = b.image_width = 5;
    a.strip_offsets = {8};
    b.strip_offsets = {100};
    a.read_status = -3;
    (void)a.header();
    EXPECT_TRUE(a == b);
    b.bits_per_sample = {8};
    EXPECT_FALSE(a == b);
}

// An MRC primary directory needs more than one image layer value besides the subfile type. Being
// MRC takes precedence over the compression, so T.43 data inside it does not make a JBIG page.
TEST(RstTIFF6HeaderTest, MrcAndJbigClassification) {
    RstTIFFFXHeader t;
    t.new_subfile_type = 16;
    t.image_layer = {2};
    EXPECT_FALSE(t.is_mrc()) << "one layer value is not an MRC primary directory";
    t.image_layer = {2, 1, 7};
    EXPECT_TRUE(t.is_mrc());
    t.set_compression(10);
    EXPECT_FALSE(t.is_jbig_t43_page()) << "an MRC part is not a JBIG page";
    RstTIFFFXHeader page;
    page.set_compression(9);
    EXPECT_TRUE(page.is_jbig_t85_page());
}

} // namespace

// Each expected triple is bits, range and offset. For a*, -85 to 85 spans 170 and the offset is 85
// * 255 / 170 = 127.5, rounded to 128; for b*, 75 * 255 / 200 = 95.6 becomes 96. Channels without
// a usable range keep their default.
TEST(RstTIFF6HeaderTest, DecodeRangesGiveTheLabCoding) {
    struct Row {
        const char* why;
        std::vector<RstTIFFDecodeRange> decode;
        RstITULABChannelRange l, a, b;
    };
    const Row rows[] = {
        {"no Decode: the T.42 default", {}, {8, 100, 0}, {8, 170, 128}, {8, 200, 96}},
        {"the TIFF-FX default ranges round to the same coding",
         {{0, 1, 100, 1}, {-85, 1, 85, 1}, {-75, 1, 125, 1}},
         {8, 100, 0},
         {8, 170, 128},
         {8, 200, 96}},
        {"two ranges: b* from the default",
         {{0, 1, 100, 1}, {-128, 1, 127, 1}},
         {8, 100, 0},
         {8, 255, 128},
         {8, 200, 96}},
        {"a zero denominator keeps the default", {{0, 0, 100, 1}}, {8, 100, 0}, {8, 170, 128}, {8, 200, 96}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        RstTIFFFXHeader h;
        h.bits_per_sample = {8, 8, 8};
        h.decode = r.decode;
        const RstITULABRange range = h.decode_range();
        EXPECT_EQ(range.channel(0), r.l);
        EXPECT_EQ(range.channel(1), r.a);
        EXPECT_EQ(range.channel(2), r.b);
    }
    RstTIFFFXHeader page;
    page.set_compression(3);
    page.t4_options = 1;
    EXPECT_TRUE(page.is_mr_or_mmr_page());
    EXPECT_FALSE(page.is_mh_page());
    // Setting layer values alone removes the page classification, although compression and options
    // stay the same.
    page.image_layer = {1, 2};
    EXPECT_FALSE(page.is_mr_or_mmr_page()) << "a layer of an MRC page";
}
