#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/ops/RstPixelBinaryOperation.h"
#include "compactpdf/rst/ops/RstPixelBinaryOperationCommand.h"

#include "tests/compactpdf/rst/ops/OpsTestSupport.h"

using namespace opstest;

TEST(RstPixelBinaryOperationFront, PlacesCropsAndUnifiesTheOperand) {
    const RstPixelAndCommand andCommand;
    const RstPixelOpaqueCommand paste;
    // Wholly outside: the base comes back and the operand is released.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{6, 0}, {-4, 0}, {0, 3}, {0, -2}}) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        auto* base = source_of(random_image(6, 3, 1, 1), RstColorType::gray());
        EXPECT_EQ(RstPixelBinaryOperation::create(
                      base, source_of(random_image(4, 2, 1, 2), RstColorType::gray()), &paste, x, y),
                  base);
        base->release();
    }
    // A 100 x 100 operand at (-30, -20) on a 50 x 60 base: its columns 30..79 and rows 20..79 cover the base.
    const Image base = random_image(50, 60, 1, 3u);
    const Image op = random_image(100, 100, 1, 4u);
    const Image anded = drain(RstPixelBinaryOperation::create(
        source_of(base, RstColorType::gray()), source_of(op, RstColorType::gray()), &andCommand, -30, -20));
    ASSERT_EQ(anded.rows.size(), 60u);
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 50; ++x) {
            ASSERT_EQ(anded.at(x, y), base.at(x, y) & op.at(x + 30, y + 20)) << x << "," << y;
        }
    }
    // A grey (0 black) operand on a reversed-grey (0 white) bilevel base is inverted before the AND.
    const Image bits = make_bits(16, 2, [](int x, int) { return x % 3 == 0; });
    const Image ones = make_bits(16, 2, [](int, int) { return 1; });
    const Image flipped =
        drain(RstPixelBinaryOperation::create(source_of(ones, RstColorType::gray_reverse()),
                                              source_of(bits, RstColorType::gray()), &andCommand, 0, 0));
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(flipped.at(x, 1), x % 3 == 0 ? 0 : 1) << x;
    }
    // A 1-bit operand pasted on an 8-bit RGB base becomes 0/255 RGB; the result keeps the base's header.
    const Image rgb = make_image(8, 2, 3, [](int, int, int) { return 77; });
    RstRoot* pasted = RstPixelBinaryOperation::create(
        source_of(rgb, RstColorType::rgb()),
        source_of(make_bits(4, 1, [](int x, int) { return x < 2; }), RstColorType::gray()), &paste, 2, 1);
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(RstHeader(pasted).samples_per_pixel, 3);
    const Image out = drain(pasted);
    EXPECT_EQ(out.at(2, 1, 0), 255);
    EXPECT_EQ(out.at(4, 1, 2), 0);
    EXPECT_EQ(out.at(6, 1, 1), 77);
    EXPECT_EQ(out.at(2, 0, 0), 77);

    const auto mixed = refusal([&](Inputs& in) {
        return RstPixelBinaryOperation::create(in(source_of(random_image(4, 2, 1, 1), RstColorType::rgb())),
                                               in(source_of(random_image(4, 2, 3, 1), RstColorType::rgb())),
                                               &andCommand, 0, 0);
    });
    EXPECT_EQ(mixed.first, -50);
    const auto deep = refusal([&](Inputs& in) {
        RstHeader h = rsttest::make_header(4, 1, 16, 1);
        return RstPixelBinaryOperation::create(in(new rsttest::FakeLineSource(h, {std::vector<uint8_t>(8)})),
                                               in(new rsttest::FakeLineSource(h, {std::vector<uint8_t>(8)})),
                                               &andCommand, 0, 0);
    });
    EXPECT_EQ(deep.first, -3);
    EXPECT_EQ(deep.second, "RstPixelBinaryOperationCommand::unify_attribute()");
}
