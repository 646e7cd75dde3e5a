// Matrix transformers (fixed point for 8 bits, double for 16), their stage and the range conversion.

#include "compactpdf/rst/colour/CtMatrixAffineMToN.h"
#include "compactpdf/rst/colour/CtReduceMatrixLinear.h"
#include "compactpdf/rst/colour/CtReduceMatrixLinearMToN.h"
#include "compactpdf/rst/colour/MatrixKernels_internal.h"
#include "compactpdf/rst/colour/RstColorAttributes.h"
#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstConvertColorRange.h"
#include "compactpdf/rst/colour/RstTransformColorMatrix.h"
#include "tests/compactpdf/rst/colour/ColourTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace colourtest;

namespace {
using U8 = UIntNBit<8>;
using U16 = UIntNBit<16>;

// Elements are listed row by row. The constructor receives only a pointer and the two sizes, so
// the list must hold exactly rows * cols values. The affine flag is part of the matrix: the same
// numbers with and without it are handled differently below.
RstMatrix<double> mat(int rows, int cols, std::vector<double> e, bool affine = false) {
    return RstMatrix<double>(rows, cols, e.data(), affine);
}

// One row by three columns takes three channels to one. As doubles the weights add up to just
// under 1, which lets the matrix count as a reduce matrix.
const RstMatrix<double> kGrayWeights = mat(1, 3, {0.299, 0.587, 0.114});

// The Lab decoding of a default-range code (affine, 4 x 4) used as a generic invertible affine matrix.
const RstMatrix<double> kAffine3 =
    mat(4, 4, {1.0, 0, 0, 0, 0, 0.5, 0, 0.2, 0, 0, 0.8, 0.1, 0, 0, 0, 1}, true);

// Builds a transformer for the given sample depth and channel count and takes ownership of it.
// With to8 set, the other factory is called and the output is 8-bit whatever the input depth. The
// matrix columns must fit the channels, where an affine matrix has one extra row and column: 4 x 4
// affine goes with 3 channels.
std::unique_ptr<ColorTransformer> transformer(int bits, int channels, const RstMatrix<double>& m,
                                              bool to8 = false) {
    const RstColorAttributes a(static_cast<uint32_t>(bits), static_cast<uint32_t>(channels), 0);
    return std::unique_ptr<ColorTransformer>(to8 ? RstTransformColorMatrix::create_color_transformer_to8(a, m)
                                                 : RstTransformColorMatrix::create_color_transformer(a, m));
}

// A dynamic_cast also succeeds for classes derived from T, so a true answer means "T or something
// more special". The tests therefore pair it with a negative check where the exact form matters. A
// null transformer answers false, so a failed factory shows up as a failed expectation.
template <class T> bool is(const ColorTransformer* t) {
    return dynamic_cast<const T*>(t) != nullptr;
}
} // namespace

// Three things decide the class: the matrix shape gives the channel counts, its kind (affine,
// linear, reduce) gives the family, and the sample depth gives the arithmetic, Fixed12 for 8-bit
// input and double for 16-bit.
TEST(MatrixTransformerFactories, PickTheFormFromShapeKindAndDepth) {
    // The 4 x 4 affine matrix is served by the 3 to 3 form, because its last row and column carry
    // the offsets and are not a channel.
    auto affine8 = transformer(8, 3, kAffine3);
    EXPECT_TRUE((is<CtMatrixAffineMToN<U8, U8, 3, 3, Fixed12>>(affine8.get())));
    // The element 1.2 is above 1, so the matrix must stay a plain linear one. The second check is
    // needed because the first would also accept a derived class.
    auto plain16 = transformer(16, 3, mat(1, 3, {1.2, 0, 0}));
    EXPECT_TRUE((is<CtMatrixLinearMToN<U16, U16, 3, 1, double>>(plain16.get())));
    EXPECT_FALSE((is<CtReduceMatrixLinearMToN<U16, U16, 3, 1, double>>(plain16.get())));
    auto gray8 = transformer(8, 3, kGrayWeights);
    EXPECT_TRUE((is<CtReduceMatrixLinearMToN<U8, U8, 3, 1, Fixed12>>(gray8.get())));
    // Without the affine flag a 4 x 4 matrix really is four channels to four channels. This one
    // reverses the channel order and lands in the general linear form, not in the unrolled 3 x 3
    // one.
    auto cmyk = transformer(8, 4, mat(4, 4, {0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0}));
    EXPECT_TRUE((is<CtMatrixLinear<U8, U8, Fixed12>>(cmyk.get())));
    EXPECT_FALSE((is<CtMatrixLinearMToN<U8, U8, 3, 3, Fixed12>>(cmyk.get())));
    // One channel is spread over three. Each row has a single element between 0 and 1, so the
    // reduce form applies, and the arithmetic follows the 16-bit input although the output is
    // 8-bit.
    auto spread = transformer(16, 1, mat(3, 1, {1.0, 0.5, 0.25}), true);
    EXPECT_TRUE((is<CtReduceMatrixLinearMToN<U16, U8, 1, 3, double>>(spread.get())));
    // The depth reported is that of the output samples, not the 16 bits read.
    EXPECT_EQ(spread->bits(), 8u);
}

// A reduce matrix is not affine, has no negative element and no row that adds up to more than 1,
// so full-scale input can't leave the output range.
TEST(MatrixTransformerFactories, ReduceMatrices) {
    struct Case {
        const char* why;
        RstMatrix<double> m;
        bool reduce;
    };
    // Some rows single out one condition. 0.5, -0.1, 0.2 adds up to 0.6, so only the sign refuses
    // it. 0.5, 0.6, 0 has valid elements but adds up to 1.1. The affine row holds numbers that
    // would pass as a plain matrix, so the flag decides. NaN compares false with everything, so a
    // test that only looks for values out of range would let it through.
    const Case cases[] = {
        {"gray weights add up to 0.9999999999999999", kGrayWeights, true},
        {"an element above 1", mat(1, 3, {1.2, 0, 0}), false},
        {"a negative element", mat(1, 3, {0.5, -0.1, 0.2}), false},
        {"a row sum above 1", mat(1, 3, {0.5, 0.6, 0}), false},
        {"affine matrices never reduce", mat(2, 2, {0.5, 0, 0, 1}, true), false},
        {"a NaN element", mat(1, 1, {std::nan("")}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(RstTransformColorMatrix::is_reduce_matrix(c.m), c.reduce);
    }
}

// The compose step turns an accumulated sum into a sample: clip to the sample range, then round
// with halves going up.
TEST(MatrixTransformers, ComposersClipAndRoundHalfUp) {
    using D16 = MatrixArithmetic<double, U16>;
    struct DCase {
        double sum;
        uint16_t out;
    };
    // 0.5 goes up to 1 while 1.4999 stays at 1. Sums outside 0 to 65535 stick to the nearer end.
    // NaN must have a defined answer, 0, because converting it to an integer is undefined
    // behaviour in C++.
    for (const DCase& c : {DCase{-0.2, 0}, DCase{0.5, 1}, DCase{1.4999, 1}, DCase{65535.4, 65535},
                           DCase{70000.0, 65535}, DCase{std::nan(""), 0}}) {
        SCOPED_TRACE(c.sum);
        EXPECT_EQ(D16::compose(c.sum), c.out);
    }
    using F8 = MatrixArithmetic<Fixed12, U8>;
    struct FCase {
        int32_t raw;
        uint8_t out;
    };
    // The raw value has 12 fraction bits, so 4096 is 1.0 and 2048 is a half. 2047 + 2048 = 4095
    // shifts down to 0, while 2048 + 2048 = 4096 gives 1. 0xFF000 is 255 x 4096, the clip limit.
    // 0x7FFFFFFF has no room left for the rounding term in 32 bits, so it has to be clipped first.
    for (const FCase& c : {FCase{2047, 0}, FCase{2048, 1}, FCase{0xFF000, 255}, FCase{0x7FFFFFFF, 255},
                           FCase{-1, 0}, FCase{-2048, 0}}) {
        SCOPED_TRACE(c.raw);
        // The accumulator is passed as unsigned, and a set top bit means a negative sum: -1
        // arrives as 0xFFFFFFFF and must give 0, not 255.
        EXPECT_EQ(F8::compose(static_cast<uint32_t>(c.raw)), c.out);
    }
}

// Pins the fixed-point results to exact codes, so any change in how coefficients are truncated or
// sums are rounded shows up here.
TEST(MatrixTransformers, EightBitArithmeticIsFixedPoint) {
    // 0.299, 0.587, 0.114 become raw 1224, 2404, 466 (truncated): (100, 150, 200) sums to raw 576200.
    auto gray = transformer(8, 3, kGrayWeights);
    // White survives the truncated weights: 1224 + 2404 + 466 = 4094, times 255 is 1043970, and
    // with 2048 added the shift by 12 gives 255. The second pixel gives (576200 + 2048) >> 12 =
    // 141.
    EXPECT_EQ(run<uint8_t>(*gray, std::vector<uint8_t>{255, 255, 255, 100, 150, 200, 0, 0, 0}),
              (std::vector<uint8_t>{255, 141, 0}));
    auto* typed = dynamic_cast<CtMatrix<U8, U8, Fixed12>*>(gray.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->coefficient(0, 0).raw(), 1224);
    // A negative coefficient tells truncation from flooring, which agree on positive values:
    // flooring would give -691 here.
    auto cb = transformer(8, 3, mat(1, 3, {-0.1687, 0, 0}));
    auto* typedCb = dynamic_cast<CtMatrix<U8, U8, Fixed12>*>(cb.get());
    ASSERT_NE(typedCb, nullptr);
    EXPECT_EQ(typedCb->coefficient(0, 0).raw(), -690) << "-690.9952 truncated toward zero, not floored";

    // An offset of 0.5 with no coefficients: raw 2048 x 255 = 522240 (127.5) gives 128 everywhere.
    auto half = transformer(8, 3, mat(4, 4, {0, 0, 0, 0.5, 0, 0, 0, 0.5, 0, 0, 0, 0.5, 0, 0, 0, 1}, true));
    // The offset is kept in the scale of coefficient times sample, hence the factor 255, so it can
    // start the sum directly. Adding the rounding term gives 522240 + 2048 = 524288, which is
    // exactly 128 x 4096.
    auto* typedHalf = dynamic_cast<CtMatrixAffine<U8, U8, Fixed12>*>(half.get());
    ASSERT_NE(typedHalf, nullptr);
    EXPECT_EQ(typedHalf->offset(0), 522240u);
    EXPECT_EQ(run<uint8_t>(*half, std::vector<uint8_t>{0, 99, 255}), (std::vector<uint8_t>{128, 128, 128}));
}

// Dividing by 257 is the same as scaling by 255 / 65535. 32896 is 128 x 257 and so gives exactly
// 128. 128 / 257 is just below a half and goes to 0, 129 / 257 is just above and goes to 1.
// Dropping the low byte would give 0 for both.
TEST(MatrixTransformers, SixteenToEightScalesBy255Over65535) {
    auto t = transformer(16, 1, mat(1, 1, {1.0}), true);
    EXPECT_EQ(run<uint8_t>(*t, std::vector<uint16_t>{65535, 32896, 128, 129}),
              (std::vector<uint8_t>{255, 128, 0, 1}));
}

// Both forms must give identical samples, not merely close ones, so that the choice of kernel
// never shows in the output.
TEST(MatrixTransformers, GeneralAndUnrolledKernelsAgree) {
    // A 3 x 3 matrix run through the unrolled form and through the general form of a 4-channel twin
    // whose fourth channel is ignored.
    const RstMatrix<double> m3 = mat(3, 3, {0.6, 0.3, 0.1, -0.2, 1.1, 0.1, 0.05, 0.05, 0.8});
    // The same three rows with a zero fourth column, so the extra channel must add nothing.
    const RstMatrix<double> m4 = mat(3, 4, {0.6, 0.3, 0.1, 0, -0.2, 1.1, 0.1, 0, 0.05, 0.05, 0.8, 0});
    for (int bits : {8, 16}) {
        SCOPED_TRACE(bits);
        auto unrolled = transformer(bits, 3, m3);
        auto general = transformer(bits, 4, m4);
        std::vector<uint16_t> in3;
        std::vector<uint16_t> in4;
        const uint32_t max = bits == 8 ? 255 : 65535;
        // 255 / 5 and 65535 / 1285 are both 51, so each depth runs 52 pixels and reaches 0 and the
        // maximum exactly.
        for (uint32_t v = 0; v <= max; v += bits == 8 ? 5 : 1285) {
            // Rising, falling and half-speed channels mix high and low samples in one pixel, which
            // makes the second row clip at both ends. At 8 bits (0, 255, 127) sums to about 293
            // and (255, 0, 127) to about -38.
            for (uint16_t s :
                 {static_cast<uint16_t>(v), static_cast<uint16_t>(max - v), static_cast<uint16_t>(v / 2)}) {
                in3.push_back(s);
                in4.push_back(s);
            }
            // The ignored channel holds a nonzero sample, since with 0 a wrong fourth coefficient
            // would go unnoticed.
            in4.push_back(7);
        }
        // The samples are built as 16-bit values for both depths. Narrowing loses nothing here
        // because none exceeds 255.
        if (bits == 8) {
            const std::vector<uint8_t> a(in3.begin(), in3.end());
            const std::vector<uint8_t> b(in4.begin(), in4.end());
            EXPECT_EQ(run<uint8_t>(*unrolled, a), run<uint8_t>(*general, b));
        } else {
            EXPECT_EQ(run<uint16_t>(*unrolled, in3), run<uint16_t>(*general, in4));
        }
    }
}

// An inverse swaps input and output depth and is built from the inverted matrix. Without one, the
// result holds a null transformer and status 2. Otherwise the caller owns the transformer, so each
// case puts it into a unique_ptr.
TEST(MatrixTransformers, Inverses) {
    {
        SCOPED_TRACE("3 to 1 has no inverse");
        const InverseResult r = transformer(8, 3, kGrayWeights)->inverse();
        EXPECT_EQ(r.transformer, nullptr);
        EXPECT_EQ(r.status, 2);
    }
    {
        SCOPED_TRACE("a singular 3 x 3 has none");
        // The second row is twice the first, so the determinant is 0 although the shape is square.
        const InverseResult r = transformer(16, 3, mat(3, 3, {1, 2, 3, 2, 4, 6, 0, 0, 1}))->inverse();
        EXPECT_EQ(r.transformer, nullptr);
        EXPECT_EQ(r.status, 2);
    }
    {
        SCOPED_TRACE("16 to 8 affine inverts to 8 to 16 affine spanning the 16-bit range");
        auto forward = transformer(16, 3, kAffine3, true);
        InverseResult r = forward->inverse();
        std::unique_ptr<ColorTransformer> back(r.transformer);
        ASSERT_TRUE((is<CtMatrixAffineMToN<U8, U16, 3, 3, double>>(back.get())));
        // Codes of the forward's corners come back to the 16-bit extremes.
        const auto codes = run<uint8_t>(*forward, std::vector<uint16_t>{0, 0, 0, 65535, 65535, 65535});
        const auto out = run<uint16_t>(*back, codes);
        EXPECT_EQ(out[0], 0);
        EXPECT_EQ(out[3], 65535);
        // Channel 1 is halved on the way out. Rounding to 8 bits can be off by half a code, the
        // inverse doubles that to a whole code, and one code is 257 in 16 bits.
        EXPECT_NEAR(out[4], 65535, 257) << "one 8-bit step";
    }
    {
        SCOPED_TRACE("16 to 8 linear inverts to 8 to 16 linear");
        // No element is negative and each row adds up to 1, so the forward matrix is a reduce
        // matrix. Its inverse starts with the row 2.4, -0.6, -0.8 and so can't be one.
        auto forward = transformer(16, 3, mat(3, 3, {0.5, 0.25, 0.25, 0, 1, 0, 0.25, 0, 0.75}), true);
        std::unique_ptr<ColorTransformer> back(forward->inverse().transformer);
        ASSERT_TRUE((is<CtMatrixLinearMToN<U8, U16, 3, 3, double>>(back.get())));
        EXPECT_FALSE((is<CtReduceMatrixLinearMToN<U8, U16, 3, 3, double>>(back.get())))
            << "reduce gives plain";
        // The rows of the inverse still add up to 1, so full scale on all channels must come back
        // as full scale.
        EXPECT_EQ(run<uint16_t>(*back, std::vector<uint8_t>{255, 255, 255}),
                  (std::vector<uint16_t>{65535, 65535, 65535}));
    }
    {
        SCOPED_TRACE("8-bit fixed-point 3 x 3 inverts in fixed point");
        // The inverse factors 2, 1 and 4 are exact with 12 fraction bits, so 50, 100, 50 becomes
        // 100, 100, 200 with no rounding error.
        auto forward = transformer(8, 3, mat(3, 3, {0.5, 0, 0, 0, 1, 0, 0, 0, 0.25}));
        std::unique_ptr<ColorTransformer> back(forward->inverse().transformer);
        ASSERT_TRUE((is<CtMatrixLinearMToN<U8, U8, 3, 3, Fixed12>>(back.get())));
        EXPECT_EQ(run<uint8_t>(*back, std::vector<uint8_t>{50, 100, 50}),
                  (std::vector<uint8_t>{100, 100, 200}));
    }
}

// An identity matrix, plain or affine with zero offsets, adds no stage, and the requested colour
// type doesn't change that. What comes back is the source itself, so there is a single object to
// release.
TEST(RstTransformColorMatrix, IdentityAnswersTheSource) {
    for (const auto& m : {mat(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}),
                          mat(4, 4, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, true)}) {
        auto* src = new LineSource(header_of(1, 1, 8, 3), {{1, 2, 3}});
        EXPECT_EQ(RstTransformColorMatrix::create(src, m, RstColorType::ycbcr()), src);
        src->release();
    }
}

TEST(RstTransformColorMatrix, StageReportsTheTransformerLayoutAndColourType) {
    auto* src = new LineSource(header_of(2, 1, 8, 3, RstColorType::rgb()), {{255, 255, 255, 100, 150, 200}});
    // The factory's result is cast to the reading interface to pull lines from it. Once a stage
    // exists the test releases just the node, unlike the identity and refusal cases, which release
    // the source.
    auto* node =
        dynamic_cast<RstRead*>(RstTransformColorMatrix::create(src, kGrayWeights, RstColorType::gray()));
    ASSERT_NE(node, nullptr);
    const RstHeader h(node);
    // The header must follow the transformer's output, one sample per pixel, and the colour type
    // handed to the factory, not the three RGB samples of the source.
    EXPECT_EQ(h.samples_per_pixel, 1);
    EXPECT_EQ(h.color_type, RstColorType::gray());
    EXPECT_EQ(read_all(node), (std::vector<std::vector<uint8_t>>{{255, 141}}));
    node->release();
}

// Each refusal raises its own status and is reported under the factory's name. The source stays
// with the caller, which still has to release it.
TEST(RstTransformColorMatrix, Refusals) {
    struct Case {
        const char* why;
        RstHeader header;
        int32_t status;
    };
    const Case cases[] = {
        {"two channels for three columns", header_of(1, 1, 8, 2), INVALID_PARAM},
        {"1-bit samples", header_of(8, 1, 1, 3), INVALID_DATA},
        {"32-bit samples", header_of(1, 1, 32, 3), NOT_IMPLEMENTED},
        {"floating-point samples", header_of(1, 1, 8, 3, nullptr, 3), NOT_IMPLEMENTED},
    };
    // Not an identity, so the shortcut that answers the source can't hide a missing check.
    const auto m = mat(3, 3, {0.5, 0.5, 0, 0, 1, 0, 0, 0, 1});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Reports reports;
        // Twelve bytes cover the widest case, one pixel of three 32-bit samples.
        auto* src = new LineSource(c.header, {std::vector<uint8_t>(12)});
        EXPECT_EQ(raised([&] { RstTransformColorMatrix::create(src, m, nullptr); }), c.status);
        EXPECT_EQ(reports.last().text, "RstTransformColorMatrix::create()");
        src->release();
    }
    // A null source must be refused before its header is read.
    EXPECT_EQ(raised([&] { RstTransformColorMatrix::create(nullptr, m, nullptr); }), INVALID_PARAM);
}

TEST(RstConvertColorRange, RefusalsLeaveTheSourceAlone) {
    Reports reports;
    auto* src = new LineSource(header_of(1, 1, 8, 3), {{1, 2, 3}});
    EXPECT_EQ(
        raised([&] {
            // A 4 x 4 affine matrix against a plain 3 x 3 one is a mismatch, even though both
            // stand for three channels.
            RstConvertColorRange::create(src, kAffine3, mat(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}), nullptr);
        }),
        INVALID_PARAM);
    EXPECT_EQ(reports.last().text, "RstConvertColorRange::create()\nInput and output channels must be same.");
    // The second row is all zero, so the input coding can't be undone. As the input matrix is the
    // one being inverted, the singular matrix goes first.
    const auto singular = mat(4, 4, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, true);
    EXPECT_EQ(raised([&] { RstConvertColorRange::create(src, singular, kAffine3, nullptr); }), INVALID_PARAM);
    EXPECT_EQ(reports.last().text, "RstConvertColorRange::create()\nInput matrix must be inversible.");
    EXPECT_EQ(src->state(), RstRoot::STATE_LINKED) << "no guard of its own marked the source";
    src->release();
}

// The conversion undoes the input coding and applies the output coding, both combined into one
// matrix.
TEST(RstConvertColorRange, ReencodesAndTrimsToTheSourceChannels) {
    // Codes of range A (code / 255 = 0.5 value + 0.2 on channel 1, 0.8 value + 0.1 on channel 2) to the
    // identity coding: out = 2 c - 102 and 1.25 c - 31.875.
    const auto identity = mat(4, 4, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, true);
    auto* src = new LineSource(header_of(1, 1, 8, 3), {{10, 100, 200}});
    auto* node = dynamic_cast<RstRead*>(RstConvertColorRange::create(src, kAffine3, identity, nullptr));
    ASSERT_NE(node, nullptr);
    // Channel 0 is unchanged, channel 1 gives 2 x 100 - 102 = 98, and channel 2 gives 1.25 x 200 -
    // 31.875 = 218.125, rounded to 218.
    EXPECT_EQ(read_all(node), (std::vector<std::vector<uint8_t>>{{10, 98, 218}}));
    node->release();

    // One channel of identical ranges: the 2 x 2 trimmed matrix has a zero last row, so a stage is built.
    auto* gray = new LineSource(header_of(2, 1, 8, 1), {{0, 77}});
    auto* trimmed = dynamic_cast<RstRead*>(RstConvertColorRange::create(gray, identity, identity, nullptr));
    ASSERT_NE(trimmed, nullptr);
    // The samples pass through unchanged, yet the result is a separate stage, unlike a full
    // identity matrix.
    EXPECT_NE(trimmed, gray);
    EXPECT_EQ(read_all(trimmed), (std::vector<std::vector<uint8_t>>{{0, 77}}));
    trimmed->release();
}

namespace {
// The per-pixel fixed-point formula the 8-bit kernels implement, written out plainly.
std::vector<uint8_t> fixed12_reference(const int32_t* coef, const uint32_t* off,
                                       const std::vector<uint8_t>& in) {
    std::vector<uint8_t> out(in.size());
    // Written as p + 3 <= size because size - 3 would wrap to a huge number for an empty line.
    for (size_t p = 0; p + 3 <= in.size(); p += 3) {
        for (unsigned j = 0; j < 3; ++j) {
            // The sum is unsigned so that overflow wraps modulo 2^32, as the kernels must. Signed
            // overflow would be undefined.
            uint32_t x = off[j];
            for (unsigned k = 0; k < 3; ++k) {
                x += static_cast<uint32_t>(coef[j * 3 + k]) * in[p + k];
            }
            // Reading the wrapped sum as signed recovers negative values. The clip comes before
            // the rounding, so the largest result is (0xFF000 + 2048) >> 12 = 255.
            int64_t raw = static_cast<int32_t>(x);
            raw = raw < 0 ? 0 : raw > 0xFF000 ? 0xFF000 : raw;
            out[p + j] = static_cast<uint8_t>((raw + 2048) >> 12);
        }
    }
    return out;
}
} // namespace

// Checks the chosen kernel, the portable one and an in-place run against the plain formula, byte
// for byte.
TEST(MatrixTransformers, ThreeToThreeKernelMatchesFormula) {
    // The YCbCr pair of a JPEG codec, 16-bit extremes (pairwise sums at their limits), and coefficients
    // past 16 bits whose sums wrap modulo 2^32, which must take the loop kernel.
    struct Case {
        const char* name;
        int32_t coef[9];
        uint32_t off[3];
    };
    // Negative offsets are written as 0u - n, their two's complement form. In the fifth case the
    // first row reaches the limit exactly: samples of 255 add 765 to 0x7FFFFFFF - 765. The last
    // case leaves another 2048 free, so there the rounding term just fits.
    const Case cases[] = {
        {"rgb to ycbcr", {1224, 2404, 466, -690, -1357, 2048, 2048, -1714, -333}, {2048, 524288, 524288}},
        {"ycbcr to rgb",
         {4096, 0, 5742, 4096, -1409, -2924, 4096, 7258, 0},
         {0u - 735000, 552000, 0u - 928000}},
        {"16-bit extremes",
         {-32768, 32767, -32768, 32767, 32767, 32767, -32768, -32768, 100},
         {0, 0x7fff0000, 1u << 31}},
        {"past 16 bits",
         {32768, -32769, 4096, 1 << 20, -(1 << 21), 3, 0x7fffffff, 5, -7},
         {123, 0, 0xFFFFF000}},
        {"sums just below the top of int32 and just above its bottom, where a rounding added before the "
         "clip would wrap",
         {1, 1, 1, -1, -1, -1, 16, -16, 0},
         {0x7FFFFFFFu - 765, 0x80000000u + 765, 0xFFFFF7FFu}},
        {"sums that with the rounding reach the very top and bottom of int32 without wrapping",
         {1, 1, 1, -1, -1, -1, 0, 0, 1},
         {0x7FFFFFFFu - 2048 - 765, 0x80000000u + 765, 0}},
    };
    // A fixed seed makes each run use the same data. Bits 23 to 30 of the generator are used
    // because the low bits of such a generator repeat quickly.
    uint32_t seed = 12345;
    auto next = [&seed] { return static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 23); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Zero pixels must write nothing. The small counts and those around 64 leave tails of
        // different lengths for a kernel that works in blocks.
        for (size_t pixels : {size_t{0}, size_t{1}, size_t{9}, size_t{10}, size_t{17}, size_t{18}, size_t{63},
                              size_t{64}, size_t{65}, size_t{33}, size_t{34}, size_t{35}, size_t{1003}}) {
            SCOPED_TRACE(pixels);
            std::vector<uint8_t> in(pixels * 3);
            for (size_t i = 0; i < in.size(); ++i) {
                // Forces many full-scale and zero samples, so that sums come near the limits the
                // cases are built for. Random bytes alone would seldom do it.
                in[i] = i % 11 == 0 ? 255 : i % 13 == 0 ? 0 : next();
            }
            const std::vector<uint8_t> want = fixed12_reference(c.coef, c.off, in);
            // One guard byte follows the line. It is checked after the call and then removed, so
            // that the sizes match for the comparison.
            std::vector<uint8_t> out(in.size() + 1, 0xAB);
            rst_colour_kernels::fixed12_3to3(c.coef, c.off, in.data(), out.data(), pixels);
            EXPECT_EQ(out.back(), 0xAB) << "written past the line";
            out.pop_back();
            EXPECT_EQ(out, want);
            std::vector<uint8_t> portable(in.size());
            rst_colour_kernels::fixed12_3to3_portable(c.coef, c.off, in.data(), portable.data(), pixels);
            EXPECT_EQ(portable, want);
            std::vector<uint8_t> inPlace = in;
            // Source and destination are the same buffer, so a kernel must have read every sample
            // it still needs before writing over it.
            rst_colour_kernels::fixed12_3to3(c.coef, c.off, inPlace.data(), inPlace.data(), pixels);
            EXPECT_EQ(inPlace, want) << "in place";
        }
    }
}
