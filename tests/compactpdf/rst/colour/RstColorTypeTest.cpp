/*
 * Checks the shared colour type objects, the Lab ranges with their matrices, and the white points.
 * Colour types are compared by address, so each accessor must keep answering the same object. A
 * Lab range holds bits, range and offset for each channel and yields two affine matrices that work
 * on values divided by 100 and codes divided by 255. The encode matrix goes from values to codes.
 * The decode matrix must be inverted before it takes codes back to values, and the round trip test
 * ties the two together.
 */
#include "compactpdf/rst/colour/RstColorType.h"

#include "compactpdf/rst/colour/RstCMYColorType.h"
#include "compactpdf/rst/colour/RstCMYKColorType.h"
#include "compactpdf/rst/colour/RstGrayColorType.h"
#include "compactpdf/rst/colour/RstGrayReverseColorType.h"
#include "compactpdf/rst/colour/RstHSLColorType.h"
#include "compactpdf/rst/colour/RstITULABRange.h"
#include "compactpdf/rst/colour/RstLABColorType.h"
#include "compactpdf/rst/colour/RstLstarColorType.h"
#include "compactpdf/rst/colour/RstRGBColorType.h"
#include "compactpdf/rst/colour/RstXYZ.h"
#include "compactpdf/rst/colour/RstYCbCrColorType.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <set>
#include <string>

namespace {

// Predicates in slot order: gray, gray reverse, rgb, cmy, cmyk, lab, ycbcr, hsl, lstar.
struct Expect {
    const char* name;
    const RstColorType* type;
    const char* predicates; // one letter per predicate, '1' when true
    int32_t channels;
};

// The order of the calls must match the letters in the expected strings, since a mismatch is only
// seen as a wrong digit at some position.
std::string predicatesOf(const RstColorType* t) {
    const bool p[] = {t->is_gray(), t->is_gray_reverse(), t->is_rgb(), t->is_cmy(),  t->is_cmyk(),
                      t->is_lab(),  t->is_ycbcr(),        t->is_hsl(), t->is_lstar()};
    std::string s;
    for (bool b : p) {
        s += b ? '1' : '0';
    }
    return s;
}

TEST(RstColorType, EachInstanceAnswersItsPredicatesAndChannels) {
    const Expect rows[] = {
        //                                                          gGrcCLyhl
        {"unknown: nothing, no channels", RstColorType::unknown(), "000000000", 0},
        {"rgb", RstRGBColorType::instance(), "001000000", 3},
        {"gray", RstGrayColorType::instance(), "100000000", 1},
        {"gray reverse is not gray", RstGrayReverseColorType::instance(), "010000000", 1},
        {"ycbcr", RstYCbCrColorType::instance(), "000000100", 3},
        {"hsl", RstHSLColorType::instance(), "000000010", 3},
        {"cmy", RstCMYColorType::instance(), "000100000", 3},
        {"cmyk has four channels", RstCMYKColorType::instance(), "000010000", 4},
        {"CIELAB", RstLABColorType::instance(), "000001000", 3},
        {"ITU Lab answers like CIELAB", RstLABColorType::itu_instance(), "000001000", 3},
        {"L* is gray and L*", RstLstarColorType::instance(), "100000001", 1},
    };
    // Collects the addresses seen so far. CIELAB and ITU Lab answer all predicates and the channel
    // count alike, so only their addresses tell them apart.
    std::set<const RstColorType*> seen;
    for (const Expect& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(row.type, nullptr);
        // L* sets two digits, so code that asks for gray also accepts L* and has to test for L*
        // first where the difference matters.
        EXPECT_EQ(predicatesOf(row.type), row.predicates);
        EXPECT_EQ(row.type->channels(), row.channels);
        EXPECT_TRUE(seen.insert(row.type).second) << "two accessors answer the same object";
    }
}

// The last two rows call one accessor twice, which would fail if it made a new object for each
// call.
TEST(RstColorType, AccessorsAndShorthandsAnswerOneObjectEach) {
    const struct {
        const char* name;
        const RstColorType* shorthand;
        const RstColorType* instance;
    } rows[] = {
        {"gray", RstColorType::gray(), RstGrayColorType::instance()},
        {"gray reverse", RstColorType::gray_reverse(), RstGrayReverseColorType::instance()},
        {"rgb", RstColorType::rgb(), RstRGBColorType::instance()},
        {"cmy", RstColorType::cmy(), RstCMYColorType::instance()},
        {"cmyk", RstColorType::cmyk(), RstCMYKColorType::instance()},
        {"lab is CIELAB, not ITU Lab", RstColorType::lab(), RstLABColorType::instance()},
        {"ycbcr", RstColorType::ycbcr(), RstYCbCrColorType::instance()},
        {"lstar", RstColorType::lstar(), RstLstarColorType::instance()},
        {"unknown twice", RstColorType::unknown(), RstColorType::unknown()},
        {"itu twice", RstLABColorType::itu_instance(), RstLABColorType::itu_instance()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.shorthand, row.instance);
    }
    // The cast gives both sides the same pointer type for the comparison.
    EXPECT_NE(static_cast<const RstColorType*>(RstLABColorType::itu_instance()), RstColorType::lab());
    EXPECT_NE(RstColorType::lstar(), RstColorType::gray());
}

TEST(RstITULABRange, FixedRangesAndChannels) {
    // Each expected triple is bits, range, offset. A code stands for (code - offset) x range /
    // 255, so the default a* channel runs from -128 x 170 / 255, about -85.3, to 127 x 170 / 255,
    // about 84.7.
    const struct {
        const char* name;
        const RstITULABRange* range;
        RstITULABChannelRange expect[3];
    } rows[] = {
        {"T.42 default", RstITULABRange::default_range(), {{8, 100, 0}, {8, 170, 128}, {8, 200, 96}}},
        {"CIELAB", RstITULABRange::cielab_range(), {{8, 100, 0}, {8, 255, 128}, {8, 255, 128}}},
    };
    for (const auto& row : rows) {
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(std::string(row.name) + " channel " + std::to_string(i));
            EXPECT_EQ(row.range->channel(i), row.expect[i]);
        }
    }
    EXPECT_EQ(RstITULABRange::default_range(), RstITULABRange::default_range());
}

// The seven-number form takes range and offset in turn for each channel and the bit depth last,
// while the channel form puts the bits first. Swapping two of these integers would still compile,
// so all three fields are compared.
TEST(RstITULABRange, ConstructorsPlaceRangeOffsetAndBits) {
    // Decode-tag form: ranges and offsets per channel, one bit depth for all.
    const RstITULABRange fromDecode(100, 0, 170, 128, 200, 96, 8);
    const RstITULABRange fromChannels({8, 100, 0}, {8, 170, 128}, {8, 200, 96});
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fromDecode.channel(i), RstITULABRange::default_range()->channel(i));
        EXPECT_EQ(fromChannels.channel(i), RstITULABRange::default_range()->channel(i));
    }
    const RstITULABRange wide(100, 0, 255, 128, 255, 128, 16);
    EXPECT_EQ(wide.channel(2), (RstITULABChannelRange{16, 255, 128}));
}

TEST(RstITULABRange, ChannelOutsideLabIsRefused) {
    // The two indexes next to the valid 0 to 2, one on each side.
    for (int i : {-1, 3}) {
        SCOPED_TRACE(i);
        try {
            RstITULABRange::default_range()->channel(i);
            // Reached only if the call returns, so a missing exception fails the test instead of
            // passing silently.
            ADD_FAILURE() << "no status raised";
        } catch (const RstStatus& status) {
            EXPECT_EQ(status.status(), INVALID_PARAM);
        }
    }
}

// Applies an encode matrix to (L*, a*, b*) and answers the 8-bit codes.
std::array<double, 3> encode8(const RstMatrix<double>& m, double l, double a, double b) {
    // The matrix works on values divided by 100. The fixed 1 in the last place brings in the
    // offset column.
    const double in[4] = {l / 100, a / 100, b / 100, 1};
    std::array<double, 3> out{};
    for (int r = 0; r < 3; ++r) {
        double sum = 0;
        for (int c = 0; c < 4; ++c) {
            sum += m.at(r, c) * in[c];
        }
        // Scaled to 8-bit codes but neither rounded nor clipped, so small errors in the matrix
        // stay visible.
        out[static_cast<size_t>(r)] = sum * 255;
    }
    return out;
}

TEST(RstITULABRange, EncodeMatrixOfTheDefaultRange) {
    const std::unique_ptr<RstMatrix<double>> m = RstITULABRange::default_range()->encode_matrix();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->rows(), 4);
    ASSERT_EQ(m->cols(), 4);
    EXPECT_TRUE(m->affine());
    // The factor is 100 / range because the input is already divided by 100: for b* that is 100 /
    // 200 = 0.5. Offsets are codes and so are divided by 255.
    const double expect[4][4] = {
        {1, 0, 0, 0},
        {0, 100.0 / 170, 0, 128.0 / 255},
        {0, 0, 0.5, 96.0 / 255},
        {0, 0, 0, 1},
    };
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            SCOPED_TRACE(std::to_string(r) + "," + std::to_string(c));
            EXPECT_DOUBLE_EQ(m->at(r, c), expect[r][c]);
        }
    }
    const auto codes = encode8(*m, 100, 0, 0);
    EXPECT_NEAR(codes[0], 255, 1e-9) << "L* 100 is the top code";
    EXPECT_NEAR(codes[1], 128, 1e-9) << "a* = 0";
    EXPECT_NEAR(codes[2], 96, 1e-9) << "b* = 0";
}

TEST(RstITULABRange, EncodeMatrixOfTheCielabRange) {
    const std::unique_ptr<RstMatrix<double>> m = RstITULABRange::cielab_range()->encode_matrix();
    ASSERT_NE(m, nullptr);
    // With range 255 and offset 128 one unit of a* is one code: -128 gives 0 and 127 gives 255.
    EXPECT_NEAR(encode8(*m, 0, -128, 0)[1], 0, 1e-9);
    EXPECT_NEAR(encode8(*m, 0, 127, 0)[1], 255, 1e-9);
    EXPECT_NEAR(encode8(*m, 0, 0, 127)[2], 255, 1e-9);
}

// A zero range would be divided by, and a depth outside 1 to 32 gives no usable code scale. The
// constructor accepts such values, and the error comes only when a matrix is asked for.
TEST(RstITULABRange, MatricesRefuseADegenerateRange) {
    const struct {
        const char* why;
        RstITULABRange range;
    } rows[] = {
        {"zero range from a damaged Decode tag", RstITULABRange(100, 0, 0, 128, 200, 96, 8)},
        {"no bits", RstITULABRange(100, 0, 170, 128, 200, 96, 0)},
        {"more bits than a code can hold", RstITULABRange(100, 0, 170, 128, 200, 96, 33)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        // Pointers to the two member functions run the same check on both, so neither can lose it
        // unnoticed.
        for (auto matrix : {&RstITULABRange::encode_matrix, &RstITULABRange::decode_matrix}) {
            try {
                (row.range.*matrix)();
                ADD_FAILURE() << "no status raised";
            } catch (const RstStatus& status) {
                EXPECT_EQ(status.status(), INVALID_PARAM);
            }
        }
    }
}

// Applies the 4 x 4 matrix m to the column (v0, v1, v2, 1).
std::array<double, 3> apply4(const RstMatrix<double>& m, const std::array<double, 3>& v) {
    // Unlike encode8 this does no scaling, so the output of one matrix can be fed straight into
    // the next. The last row is skipped, being 0, 0, 0, 1 in an affine matrix.
    std::array<double, 3> out{};
    for (int r = 0; r < 3; ++r) {
        out[static_cast<size_t>(r)] = m.at(r, 0) * v[0] + m.at(r, 1) * v[1] + m.at(r, 2) * v[2] + m.at(r, 3);
    }
    return out;
}

// The decode matrix of a range is the matrix a range conversion inverts: codes of the range decoded through
// its inverse and encoded again, in the same range or through the default range, come back within one code.
TEST(RstITULABRange, DecodeAndEncodeMatricesRoundTripTheRanges) {
    const struct {
        const char* why;
        RstITULABRange range;
    } rows[] = {
        {"the T.42 default range", *RstITULABRange::default_range()},
        {"the CIELAB range", *RstITULABRange::cielab_range()},
        {"a range from a Decode tag", RstITULABRange(100, 0, 200, 100, 220, 110, 8)},
        {"a narrow range with offsets outside the codes", RstITULABRange(50, -20, 60, 300, 90, 40, 8)},
    };
    const std::unique_ptr<RstMatrix<double>> toDefault = RstITULABRange::default_range()->encode_matrix();
    // Inverting the default decode matrix gives the step from default codes back to values.
    const std::unique_ptr<RstMatrix<double>> fromDefault =
        RstITULABRange::default_range()->decode_matrix()->inverse();
    ASSERT_NE(toDefault, nullptr);
    ASSERT_NE(fromDefault, nullptr);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        const std::unique_ptr<RstMatrix<double>> decode = row.range.decode_matrix();
        const std::unique_ptr<RstMatrix<double>> encode = row.range.encode_matrix();
        ASSERT_NE(decode, nullptr);
        ASSERT_NE(encode, nullptr);
        EXPECT_TRUE(decode->affine());
        for (int i = 0; i < 3; ++i) {
            const RstITULABChannelRange c = row.range.channel(i);
            // The diagonal and the offsets have the same form as in the encode matrix, which is
            // why the decode matrix must be inverted to read codes.
            EXPECT_DOUBLE_EQ(decode->at(i, i), 100.0 / c.range);
            EXPECT_DOUBLE_EQ(decode->at(i, 3), c.offset / 255.0);
        }
        EXPECT_DOUBLE_EQ(decode->at(3, 3), 1.0);
        const std::unique_ptr<RstMatrix<double>> inverse = decode->inverse();
        ASSERT_NE(inverse, nullptr);
        for (int code = 0; code < 256; ++code) {
            const double n = code / 255.0;
            // The same code goes into all three channels. The matrices are diagonal apart from the
            // offsets, so one pass over 256 codes covers each channel fully.
            const std::array<double, 3> lab = apply4(*inverse, {n, n, n}); // L*/100, a*/100, b*/100
            for (int i = 0; i < 3; ++i) {
                const RstITULABChannelRange c = row.range.channel(i);
                // The value the code stands for: (c - offset) x range / 255.
                EXPECT_NEAR(lab[static_cast<size_t>(i)] * 100, (code - c.offset) * c.range / 255.0, 1e-9);
            }
            const std::array<double, 3> back = apply4(*encode, lab);
            // Goes through the default range and back: to default codes, to values, to codes of
            // the tested range. Nothing is clipped on the way, so values beyond the default range
            // survive. CIELAB a* = 127 becomes default code 127 x 255 / 170 + 128 = 318.5 and
            // still returns.
            const std::array<double, 3> viaDefault =
                apply4(*encode, apply4(*fromDefault, apply4(*toDefault, lab)));
            for (int i = 0; i < 3; ++i) {
                // The limit is one code, although no rounding takes place in these steps.
                EXPECT_LE(std::abs(back[static_cast<size_t>(i)] * 255 - code), 1.0) << "code " << code;
                EXPECT_LE(std::abs(viaDefault[static_cast<size_t>(i)] * 255 - code), 1.0) << "code " << code;
            }
        }
    }
}

TEST(RstXYZ, WhitePoints) {
    EXPECT_DOUBLE_EQ(RstXYZ::d50().X, 0.9642);
    EXPECT_DOUBLE_EQ(RstXYZ::d50().Z, 0.8249);
    EXPECT_DOUBLE_EQ(RstXYZ::d65().X, 0.95045);
    EXPECT_DOUBLE_EQ(RstXYZ::d65().Z, 1.08892);
    EXPECT_DOUBLE_EQ(RstXYZ::c().X, 0.98072);
    EXPECT_DOUBLE_EQ(RstXYZ::c().Z, 1.18225);
    // White points are scaled so that Y is 1, which leaves X and Z to tell them apart.
    for (const RstXYZ* w : {&RstXYZ::d50(), &RstXYZ::d65(), &RstXYZ::c()}) {
        EXPECT_DOUBLE_EQ(w->Y, 1.0);
    }
}

} // namespace
