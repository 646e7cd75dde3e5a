/*
 * Checks matrix arithmetic in doubles and in 20.12 fixed point, where the exact rounding is part
 * of the contract. The fixed-point tests come first because the matrix tests rest on their rules:
 * products floor, quotients truncate toward zero and overflow wraps. The matrix tests then cover
 * the order of summation, the sizes that have an inverse, and the inverse cache. A matrix made by
 * inverse() remembers the matrix it came from, and a change to its elements must drop that memory.
 * Fixed-point results are compared as raw integers, so an error of one unit shows.
 */
#include "compactpdf/rst/framework/RstMatrix.h"

#include "PipelineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace pipelinetest;
using Fixed = FixedReal<long, 12>;
using Matrix = RstMatrix<double>;
using FixedMatrix = RstMatrix<Fixed>;

// Builds a value from its stored integer, without the shift by 12 bits that Fixed(n) applies:
// raw(6144) is 1.5, while Fixed(6144) would be 6144 x 4096 raw.
Fixed raw(int32_t r) {
    return Fixed::from_raw(r);
}

std::vector<int32_t> raws(const FixedMatrix& m) {
    std::vector<int32_t> out;
    for (const Fixed& x : m.elements()) {
        out.push_back(x.raw());
    }
    return out;
}

TEST(FixedRealTest, HoldsValueTimes4096InThirtyTwoBits) {
    static_assert(sizeof(Fixed) == 4, "a 32-bit value whatever the width of long");
    EXPECT_EQ(Fixed(3).raw(), 3 * 4096);
    EXPECT_EQ(Fixed(-2).raw(), -2 * 4096);
    // 0x80000 is 2^19, and 2^19 x 4096 is 2^31, one more than INT32_MAX.
    EXPECT_EQ(Fixed(0x80000).raw(), INT32_MIN) << "a whole number is shifted in 32 bits and wraps";
    EXPECT_EQ((-raw(5)).raw(), -5);
    EXPECT_EQ((-raw(INT32_MIN)).raw(), INT32_MIN) << "negation wraps";
    EXPECT_EQ((raw(INT32_MAX) + raw(1)).raw(), INT32_MIN) << "addition wraps";
    EXPECT_DOUBLE_EQ(raw(6144).to_double(), 1.5);
}

TEST(FixedRealTest, ProductFloorsTheExactProduct) {
    struct Case {
        const char* reason;
        int32_t a;
        int32_t b;
        int32_t expected;
    } cases[] = {
        {"1.5 x 1.5 = 2.25", 6144, 6144, 9216},
        {"-1 raw x 0.5 floors to -1 raw, not 0", -1, 2048, -1},
        {"0.5 x -1 raw, the other way round", 2048, -1, -1},
        {"-1.5 x 1.5 = -2.25 exactly", -6144, 6144, -9216},
        {"-1 raw x -1 raw floors a tiny positive to 0", -1, -1, 0},
        {"3 raw x -5 raw: -15/4096 floors to -1", 3, -5, -1},
        {"large halves on both sides", 0x12345, -0x6789A,
         static_cast<int32_t>(std::floor(double{0x12345} * -0x6789A / 4096.0))},
        {"255.999 x 255.999 still fits", 0xFFFFF, 0xFFFFF,
         static_cast<int32_t>((int64_t{0xFFFFF} * 0xFFFFF) >> 12)},
        {"overflow wraps modulo 2^32", 0x7FFFFFFF, 0x2000,
         static_cast<int32_t>(static_cast<uint32_t>((int64_t{0x7FFFFFFF} * 0x2000) >> 12))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // The exact product of two raw values carries 24 fraction bits and is shifted down by 12.
        // For -1 x 2048 this is -2048 / 4096 = -0.5, which floors to -1. In the overflow row the
        // shifted product is 0xFFFFFFFE, so its low 32 bits read as -2.
        EXPECT_EQ((raw(c.a) * raw(c.b)).raw(), c.expected);
        Fixed x = raw(c.a);
        x *= raw(c.b);
        EXPECT_EQ(x.raw(), c.expected);
    }
    // Against the exact floor over a spread of values of both signs.
    for (int32_t a = -300000; a <= 300000; a += 12345) {
        for (int32_t b = -70000; b <= 70000; b += 4321) {
            const int64_t exact = int64_t{a} * b;
            // Integer division truncates toward zero, so a negative product is negated, rounded up
            // and negated back. For -1 this gives -((1 + 4095) / 4096) = -1, and for -4096 it
            // stays exactly -1. The products reach 300000 x 70000 = 2.1e10, hence the 64-bit type.
            const int64_t floored = exact >= 0 ? exact / 4096 : -((-exact + 4095) / 4096);
            ASSERT_EQ((raw(a) * raw(b)).raw(), static_cast<int32_t>(floored)) << a << " x " << b;
        }
    }
}

TEST(FixedRealTest, DivisionTruncatesTowardZero) {
    // 4096 x 4096 / 12288 is 1365.33, cut to 1365. Products floor but quotients truncate, so the
    // two must not share one rounding helper.
    EXPECT_EQ((Fixed(1) / Fixed(3)).raw(), 1365);
    EXPECT_EQ((Fixed(-1) / Fixed(3)).raw(), -1365) << "toward zero, where floor would give -1366";
    EXPECT_EQ((Fixed(1) / raw(0)).raw(), INT32_MAX) << "a division by zero saturates";
    EXPECT_EQ((raw(0) / raw(0)).raw(), 0);
}

TEST(RstMatrixTest, ProductAddsTermsSmallestMagnitudeFirst) {
    // Near 1e16 neighbouring doubles are 2 apart, so 1e16 + 1 rounds back to 1e16. From left to
    // right the first 1 is lost and the sum is 1. Adding the small terms first gives 1 + 1 = 2,
    // and 1e16 + 2 can be held exactly, so 2 remains.
    const double row[] = {1e16, 1, -1e16, 1};
    const double ones[] = {1, 1, 1, 1};
    Matrix m(1, 4, row, false);
    m *= Matrix(4, 1, ones, false);
    ASSERT_EQ(m.rows(), 1);
    ASSERT_EQ(m.cols(), 1);
    EXPECT_EQ(m.at(0, 0), 2.0) << "left to right would give 1";
}

TEST(RstMatrixTest, ByValueProductLeavesBothOperands) {
    const double a[] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
    const double b[] = {2, 0, 1, 1, 3, 0, 0, 1, 4};
    const Matrix left(3, 3, a, false);
    const Matrix right(3, 3, b, false);
    const auto cached = left.inverse(); // the answer caches left as its inverse
    ASSERT_NE(cached, nullptr);
    const Matrix product = *cached * right;
    // inverse(left) x right; check through left x product = right.
    const Matrix back = left * product;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(back.at(i, j), right.at(i, j), 1e-12) << i << "," << j;
        }
    }
    // A cached inverse carried over from the copied left operand would belong to that operand and
    // not to the product, and a later inverse() would answer a wrong matrix.
    EXPECT_FALSE(product.has_cached_inverse()) << "a product knows no inverse";
    EXPECT_TRUE(cached->has_cached_inverse()) << "the left operand is untouched";
    EXPECT_EQ(left.elements(), std::vector<double>(a, a + 9));
    EXPECT_EQ(right.elements(), std::vector<double>(b, b + 9));
    const double row[] = {1e16, 1, -1e16, 1};
    const double ones[] = {1, 1, 1, 1};
    EXPECT_EQ((Matrix(1, 4, row, false) * Matrix(4, 1, ones, false)).at(0, 0), 2.0) << "the sorted summation";
}

TEST(RstMatrixTest, ProductOfMismatchedSizesIsRefused) {
    ReportLog log;
    Matrix m(2, 3, false);
    // The left side has 3 columns and the right side 2 rows. The refusal must come before m is
    // touched, which is why its column count is checked afterwards.
    EXPECT_EQ(raised_status([&] { m *= Matrix(2, 2, false); }), INVALID_PARAM);
    EXPECT_TRUE(log.has(INVALID_PARAM, "RstMatrix::operator*=()"));
    EXPECT_EQ(m.cols(), 3);
}

TEST(RstMatrixTest, InverseOfIdentityAndTheCacheBothWays) {
    const double identity[] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    Matrix id(3, 3, identity, false);
    EXPECT_TRUE(id.is_identity());
    auto inv = id.inverse();
    ASSERT_NE(inv, nullptr);
    EXPECT_TRUE(inv->is_identity());

    // Uneven values, so that inverting twice by calculation would be expected to leave rounding
    // errors. Exact equality below then points to the cache.
    const double values[] = {0.3, 1.7, -2.9, 4.1, 0.01, 3.3, -1.1, 2.2, 7.7};
    Matrix a(3, 3, values, true);
    auto aInv = a.inverse();
    ASSERT_NE(aInv, nullptr);
    EXPECT_TRUE(aInv->affine()) << "inverses carry the affine flag";
    EXPECT_TRUE(aInv->has_cached_inverse());
    auto back = aInv->inverse();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->elements(), a.elements()) << "the second inverse comes from the cache, bit for bit";
    auto again = a.inverse();
    EXPECT_EQ(again->elements(), aInv->elements());

    // Scaling by 2 halves the inverse. A stale cache would answer the unscaled inverse here.
    a.scale(2.0);
    auto scaledInv = a.inverse();
    EXPECT_NEAR(scaledInv->at(0, 0), aInv->at(0, 0) / 2, 1e-12)
        << "the inverse of the scaled matrix is computed afresh";
}

TEST(RstMatrixTest, ChangingTheElementsDropsTheCachedInverse) {
    const double values[] = {2, 0, 0, 0, 4, 0, 0, 0, 8};
    Matrix a(3, 3, values, false);
    auto inv = a.inverse();
    EXPECT_TRUE(inv->has_cached_inverse());
    inv->scale(2.0);
    EXPECT_FALSE(inv->has_cached_inverse());
    const double identity[] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Multiplying by the identity leaves the values as they were, yet the cache must go: the rule
    // follows the operation and does not compare the elements.
    auto inv2 = a.inverse();
    *inv2 *= Matrix(3, 3, identity, false);
    EXPECT_FALSE(inv2->has_cached_inverse());
}

TEST(RstMatrixTest, MatrixTimesItsInverseIsTheIdentity) {
    const std::vector<std::vector<double>> cases = {
        {0.3, 1.7, -2.9, 4.1, 0.01, 3.3, -1.1, 2.2, 7.7},
        {0.4124, 0.3576, 0.1805, 0.2126, 0.7152, 0.0722, 0.0193, 0.1192, 0.9505}, // sRGB to XYZ
        {2, -1, 0, 10, 0.5, 3, 1, -20, -4, 0, 0.25, 30, 0, 0, 0, 1},              // affine 4 x 4
    };
    for (const auto& values : cases) {
        // The cases are square tables of 9 or 16 values, so the length alone gives the size.
        const int n = values.size() == 9 ? 3 : 4;
        SCOPED_TRACE(n == 3 ? "3 x 3" : "4 x 4");
        Matrix a(n, n, values.data(), false);
        auto inv = a.inverse();
        ASSERT_NE(inv, nullptr);
        Matrix product(a);
        product *= *inv;
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                EXPECT_NEAR(product.at(i, j), i == j ? 1.0 : 0.0, 1e-12) << i << "," << j;
            }
        }
    }
}

TEST(RstMatrixTest, SingularNonSquareAndUnservedSizesHaveNoInverse) {
    // The determinant is 1 x (12 - 15) - 2 x (6 - 12) + 3 x (5 - 8) = -3 + 12 - 9, exactly 0 even
    // in doubles, so the matrix is refused without any tolerance.
    const double twoEqualRows[] = {1, 2, 3, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(Matrix(3, 3, twoEqualRows, false).inverse(), nullptr);
    EXPECT_EQ(Matrix(3, 4, false).inverse(), nullptr);
    // This is the identity and has an inverse in mathematics, but 2 x 2 is not a size served. Null
    // and a determinant of 0 therefore do not prove that a matrix is singular.
    const double twoByTwo[] = {1, 0, 0, 1};
    EXPECT_EQ(Matrix(2, 2, twoByTwo, false).inverse(), nullptr);
    EXPECT_EQ(Matrix(2, 2, twoByTwo, false).determinant(), 0.0);
}

TEST(RstMatrixTest, TranslationInvertsToTheOppositeTranslation) {
    const double t[] = {1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1};
    auto inv = Matrix(4, 4, t, true).inverse();
    ASSERT_NE(inv, nullptr);
    EXPECT_EQ(inv->at(0, 3), -10.0);
    EXPECT_EQ(inv->at(1, 3), -20.0);
    EXPECT_EQ(inv->at(2, 3), -30.0);
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(inv->at(3, j), j == 3 ? 1.0 : 0.0) << "the last row is kept";
    }
}

TEST(RstMatrixTest, DeterminantOfThreeByThreeAndOfTheLinearPartOfFourByFour) {
    const double m3[] = {2, 0, 1, 1, 3, 2, 1, 1, 1};
    EXPECT_DOUBLE_EQ(Matrix(3, 3, m3, false).determinant(), 2 * (3 - 2) - 0 + 1 * (1 - 3));
    // The upper left 3 x 3 part is m3 again, whose determinant is 2 x 1 + 1 x (-2) = 0. The values
    // around it are large, so counting them by mistake would show.
    const double m4[] = {2, 0, 1, 99, 1, 3, 2, 98, 1, 1, 1, 97, 5, 6, 7, 8};
    EXPECT_DOUBLE_EQ(Matrix(4, 4, m4, false).determinant(), 0.0);
    const double m4b[] = {2, 0, 0, 99, 0, 3, 0, 98, 0, 0, 4, 97, 5, 6, 7, 8};
    EXPECT_DOUBLE_EQ(Matrix(4, 4, m4b, false).determinant(), 24.0) << "the 4th row and column do not count";
}

TEST(RstMatrixTest, AffineAndLinearPart) {
    const double m[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    Matrix a(3, 3, m, true);
    // The 3 x 3 matrix is set into a 4 x 4 one with no translation and a last row of 0 0 0 1. The
    // result does not take over the affine flag that a was built with, and linear_part() undoes
    // the step.
    auto affine = a.to_affine();
    ASSERT_EQ(affine->rows(), 4);
    ASSERT_EQ(affine->cols(), 4);
    EXPECT_FALSE(affine->affine());
    EXPECT_EQ(affine->elements(), (std::vector<double>{1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1}));
    auto linear = affine->linear_part();
    EXPECT_EQ(linear->rows(), 3);
    EXPECT_EQ(linear->elements(), a.elements());
}

TEST(RstMatrixTest, FixedPointScaleDeterminantAndInverse) {
    {
        SCOPED_TRACE("scale uses the flooring product");
        const Fixed e[] = {raw(6144), raw(-1)};
        FixedMatrix m(1, 2, e, false);
        // -1 raw x 1.5 is -1.5 raw and floors to -2, where truncation would give -1.
        m.scale(raw(6144));
        EXPECT_EQ(raws(m), (std::vector<int32_t>{9216, -2}));
        FixedMatrix half(1, 2, e, false);
        half.scale(raw(2048));
        EXPECT_EQ(raws(half), (std::vector<int32_t>{3072, -1})) << "-1 raw x 0.5 floors to -1 raw";
    }
    {
        SCOPED_TRACE("determinant floors after each product");
        const Fixed d[] = {raw(-1),  Fixed(0), Fixed(0), Fixed(0), raw(2048),
                           Fixed(0), Fixed(0), Fixed(0), Fixed(1)};
        // The exact value is -0.5 raw. Flooring gives -1, while truncation or rounding at the end
        // could give 0.
        EXPECT_EQ(FixedMatrix(3, 3, d, false).determinant().raw(), -1);
        const Fixed swap[] = {Fixed(0), Fixed(1), Fixed(0), Fixed(1), Fixed(0),
                              Fixed(0), Fixed(0), Fixed(0), Fixed(2)};
        // Exchanging the first two rows of a diagonal matrix turns the sign, so 1 x 1 x 2 becomes
        // -2.
        EXPECT_EQ(FixedMatrix(3, 3, swap, false).determinant().raw(), -2 * 4096);
    }
    {
        SCOPED_TRACE("inverse through doubles, back toward zero");
        const Fixed d[] = {Fixed(2), Fixed(0), Fixed(0), Fixed(0), Fixed(-3),
                           Fixed(0), Fixed(0), Fixed(0), raw(2048)};
        FixedMatrix m(3, 3, d, false);
        auto inv = m.inverse();
        ASSERT_NE(inv, nullptr);
        // 1/2 is 2048 raw, -1/3 is -1365.33 cut toward zero to -1365, and 1/0.5 is 8192. Flooring
        // would have given -1366.
        EXPECT_EQ(raws(*inv), (std::vector<int32_t>{2048, 0, 0, 0, -1365, 0, 0, 0, 8192}));
        auto back = inv->inverse();
        // Without the cache, -1365 raw would invert to about -12291 raw instead of the original
        // -12288, so exact equality needs the remembered matrix.
        EXPECT_EQ(raws(*back), raws(m)) << "from the cache";
    }
    {
        SCOPED_TRACE("a fixed-point translation");
        const Fixed t[] = {Fixed(1), Fixed(0), Fixed(0), Fixed(10), Fixed(0), Fixed(2), Fixed(0), Fixed(-20),
                           Fixed(0), Fixed(0), Fixed(1), Fixed(30), Fixed(0), Fixed(0), Fixed(0), Fixed(1)};
        auto inv = FixedMatrix(4, 4, t, false).inverse();
        ASSERT_NE(inv, nullptr);
        EXPECT_EQ(inv->at(0, 3).raw(), -10 * 4096);
        // The second axis is also scaled by 2, so its inverse translation is -(-20) / 2 = 10, not
        // simply the opposite sign.
        EXPECT_EQ(inv->at(1, 3).raw(), 10 * 4096);
        EXPECT_EQ(inv->at(1, 1).raw(), 2048);
        EXPECT_EQ(inv->at(2, 3).raw(), -30 * 4096);
    }
    const Fixed singular[] = {Fixed(1), Fixed(2), Fixed(3), Fixed(1), Fixed(2),
                              Fixed(3), Fixed(0), Fixed(0), Fixed(1)};
    EXPECT_EQ(FixedMatrix(3, 3, singular, false).inverse(), nullptr);
}

} // namespace
