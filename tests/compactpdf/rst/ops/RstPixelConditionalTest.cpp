#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/ops/RstPixelConditionalOperation.h"

#include "tests/compactpdf/rst/ops/OpsTestSupport.h"

#include <functional>
#include <string>

using namespace opstest;

namespace {

/// Base with the operand's pixel wherever the mask (placed with the operand at x, y) is set.
int reference_pixel(const Image& base, const Image& mask, const Image& op, int x, int y, int c, int ox,
                    int oy) {
    const int mx = x - ox;
    const int my = y - oy;
    if (mx >= 0 && my >= 0 && mx < std::min(mask.width, op.width) && my < std::min(mask.height, op.height) &&
        mask.at(mx, my)) {
        return op.at(mx, my, c);
    }
    return base.at(x, y, c);
}

} // namespace

TEST(RstPixelConditionalOperation, CopiesTheOperandThroughTheMask) {
    const RstPixelConditionalOPCommand<RstPixelOperator::Opaque> command;
    struct Case {
        const char* why;
        int bits, samples, mw, mh;
        int x, y;
    };
    const Case cases[] = {
        {"grey inside", 8, 1, 9, 4, 3, 2},
        {"RGB at the left edge, cropped by 4 columns", 8, 3, 10, 5, -4, 1},
        {"RGB past the right and bottom edges", 8, 3, 10, 6, 14, 3},
        {"bilevel off a byte boundary", 1, 1, 10, 3, 3, 1},
        {"bilevel cropped above", 1, 1, 13, 5, 5, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const RstColorType* type = c.samples == 3 ? RstColorType::rgb() : RstColorType::gray();
        const Image base = c.bits == 1 ? make_bits(20, 7, [](int x, int y) { return (x + y) % 2; })
                                       : random_image(20, 7, c.samples, 1u);
        const Image op = c.bits == 1 ? make_bits(c.mw, c.mh, [](int x, int) { return x % 3 != 0; })
                                     : random_image(c.mw, c.mh, c.samples, 2u);
        Image mask = make_bits(c.mw, c.mh, [](int x, int y) { return (x * 5 + y) % 3 == 0; });
        for (auto& row : mask.rows) {
            row.back() |= static_cast<uint8_t>(c.mw % 8 ? 0xFF >> (c.mw % 8) : 0); // junk after the width
        }
        RstRoot* node =
            RstPixelConditionalOperation::create(source_of(base, type), source_of(mask, RstColorType::gray()),
                                                 source_of(op, type), command, c.x, c.y);
        // The node is of its depth's class.
        if (c.bits == 1) {
            EXPECT_NE(dynamic_cast<RstPixelConditionalOP1<RstPixelOperator::Opaque>*>(node), nullptr);
        } else {
            EXPECT_NE(dynamic_cast<RstPixelConditionalOP8<RstPixelOperator::Opaque>*>(node), nullptr);
        }
        const Image out = drain(node);
        ASSERT_EQ(static_cast<int>(out.rows.size()), 7);
        for (int y = 0; y < 7; ++y) {
            for (int x = 0; x < 20; ++x) {
                for (int s = 0; s < c.samples; ++s) {
                    ASSERT_EQ(out.at(x, y, s), reference_pixel(base, mask, op, x, y, s, c.x, c.y))
                        << x << "," << y;
                }
            }
        }
    }
}

TEST(RstPixelConditionalOperation, ConformsOperandsAndRefusesWhatItCannotCombine) {
    const RstPixelConditionalOPCommandOpaque command;
    // A 1-bit grey operand on an RGB base is expanded to 0/255 RGB before the copy.
    const Image base = make_image(8, 2, 3, [](int, int, int) { return 100; });
    const Image op = make_bits(8, 2, [](int x, int) { return x < 4; });
    const Image mask = make_bits(8, 2, [](int, int) { return 1; });
    const Image out = drain(RstPixelConditionalOperation::create(
        source_of(base, RstColorType::rgb()), source_of(mask, RstColorType::gray()),
        source_of(op, RstColorType::gray()), command, 0, 0));
    EXPECT_EQ(out.at(1, 0, 0), 255);
    EXPECT_EQ(out.at(6, 1, 2), 0);
    // Outside the base: the base comes back.
    auto* alone = source_of(base, RstColorType::rgb());
    EXPECT_EQ(RstPixelConditionalOperation::create(alone, source_of(mask, RstColorType::gray()),
                                                   source_of(op, RstColorType::gray()), command, 8, 0),
              alone);
    alone->release();
    // Refusals, each under the text of the factory that refuses.
    struct Case {
        const char* why;
        std::function<RstRoot*(Inputs&)> create;
        int32_t status;
        std::string text;
    };
    const Case cases[] = {
        {"a missing condition",
         [&](Inputs& in) {
             return RstPixelConditionalOperation::create(in(source_of(random_image(4, 1, 1, 1))), nullptr,
                                                         in(source_of(random_image(4, 1, 1, 3))), command, 0,
                                                         0);
         },
         -2, "RstPixelConditionalOperation::create()"},
        {"two images for the node",
         [](Inputs& in) {
             return RstPixelConditionalOperation::create_node(
                 {in(source_of(random_image(4, 1, 1, 1))),
                  in(source_of(make_bits(4, 1, [](int, int) { return 1; })))},
                 0, 0);
         },
         -2, "RstPixelConditionalOP<OPBin>::create()"},
        // A 16-bit base has no form: its own status, not a memory failure.
        {"a 16-bit base",
         [](Inputs& in) {
             RstHeader h = rsttest::make_header(4, 1, 16, 1);
             return RstPixelConditionalOperation::create_node(
                 {in(new rsttest::FakeLineSource(h, {std::vector<uint8_t>(8)})),
                  in(source_of(make_bits(4, 1, [](int, int) { return 1; }))),
                  in(new rsttest::FakeLineSource(h, {std::vector<uint8_t>(8)}))},
                 0, 0);
         },
         -50, "RstPixelConditionalOP<OPBin>::create()"},
        {"an 8-bit condition over an 8-bit base",
         [](Inputs& in) {
             return RstPixelConditionalOperation::create_node({in(source_of(random_image(4, 1, 1, 1))),
                                                               in(source_of(random_image(4, 1, 1, 2))),
                                                               in(source_of(random_image(4, 1, 1, 3)))},
                                                              0, 0);
         },
         -2, "RstPixelConditionalOP8<OPBin>::create()"},
        {"an 8-bit operand over a 1-bit base",
         [](Inputs& in) {
             return RstPixelConditionalOperation::create_node(
                 {in(source_of(make_bits(4, 1, [](int, int) { return 0; }))),
                  in(source_of(make_bits(4, 1, [](int, int) { return 1; }))),
                  in(source_of(random_image(4, 1, 1, 3)))},
                 0, 0);
         },
         -2, "RstPixelConditionalOP1<OPBin>::create()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto r = refusal(c.create);
        EXPECT_EQ(r.first, c.status);
        EXPECT_EQ(r.second, c.text);
    }
}
