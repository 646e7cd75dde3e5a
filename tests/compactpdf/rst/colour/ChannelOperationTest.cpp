// Channel extension, selection, max-value appending and reversal stages and their transformers.

#include "compactpdf/rst/colour/CtExtendChannel.h"
#include "compactpdf/rst/colour/CtReverseChannel.h"
#include "compactpdf/rst/colour/CtSelectChannel.h"
#include "compactpdf/rst/colour/RstAppendChannelMaxValue.h"
#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstExtendChannel.h"
#include "compactpdf/rst/colour/RstReverseChannel.h"
#include "compactpdf/rst/colour/RstReverseChannel3UInt8.h"
#include "compactpdf/rst/colour/RstSelectChannel.h"
#include "tests/compactpdf/rst/colour/ColourTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace colourtest;

namespace {

// Builds a node over a one-line source and answers its header and line; the node is released.
struct Output {
    RstHeader header;
    std::vector<uint8_t> line;
};

// The node made by make takes over the source, so on success only the node is released; this also
// holds when a factory answers the source itself. If the answer is not an RstRead, the test fails,
// the source is released here and an empty Output goes back, which callers meet as an empty line.
template <class Make> Output pull(const RstHeader& h, std::vector<uint8_t> line, Make make) {
    auto* src = new LineSource(h, {std::move(line)});
    auto* node = dynamic_cast<RstRead*>(make(src));
    EXPECT_NE(node, nullptr);
    if (node == nullptr) {
        src->release();
        return {};
    }
    Output out{RstHeader(node), {}};
    const auto lines = read_all(node);
    // Each source here has a single line, so more or fewer lines from the node is a failure; the
    // guard below keeps an empty answer from being indexed.
    EXPECT_EQ(lines.size(), 1u);
    if (!lines.empty()) {
        out.line = lines[0];
    }
    node->release();
    return out;
}

} // namespace

TEST(ChannelOperations, NothingToDoAnswersTheSourceItself) {
    struct Case {
        const char* why;
        int channels;
        std::function<RstRoot*(RstRoot*)> make;
    };
    // Each factory is asked for something that would leave the pixels as they are: three channels
    // placed at offset 0 of three, the only channel selected, or a single channel reversed.
    const Case cases[] = {
        {"extension to the same count at offset 0", 3,
         [](RstRoot* s) { return RstExtendChannel::create(s, 0, 3, RstColorType::cmyk()); }},
        {"selection of channel 0 of one", 1,
         [](RstRoot* s) { return RstSelectChannel::create(s, 0, RstColorType::gray()); }},
        {"reversal of one channel", 1,
         [](RstRoot* s) { return RstReverseChannel::create(s, RstColorType::gray()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto* src = new LineSource(header_of(1, 1, 8, c.channels), {std::vector<uint8_t>(c.channels)});
        // The pointers are compared, so a node that merely copies the pixels would fail. As no
        // second object exists, one release is enough.
        EXPECT_EQ(c.make(src), src);
        src->release();
    }
}

TEST(ChannelOperations, RefusedArguments) {
    struct Case {
        const char* why;
        RstHeader header;
        std::function<RstRoot*(RstRoot*)> make;
        int32_t status;
        const char* text;
    };
    // The first group of cases concerns the channel arithmetic. Offset 2 plus 3 source channels
    // needs 5 places where 4 are asked for. Offset 0xFFFFFFFF plus 1 channel wraps to 0 in 32-bit
    // arithmetic, so a check on the sum alone would accept it. Arguments that contradict the
    // source give INVALID_PARAM, while sample layouts that a factory has no transformer for give
    // NOT_IMPLEMENTED.
    const Case cases[] = {
        {"2 + 3 source channels do not fit in 4", header_of(1, 1, 8, 3),
         [](RstRoot* s) { return RstExtendChannel::create(s, 2, 4, nullptr); }, INVALID_PARAM,
         "RstExtendChannel::create()"},
        {"extension to fewer channels", header_of(1, 1, 8, 3),
         [](RstRoot* s) { return RstExtendChannel::create(s, 0, 2, nullptr); }, INVALID_PARAM,
         "RstExtendChannel::create()"},
        {"an offset that wraps when added", header_of(1, 1, 8, 1),
         [](RstRoot* s) { return RstExtendChannel::create(s, 0xFFFFFFFFu, 4, nullptr); }, INVALID_PARAM,
         "RstExtendChannel::create()"},
        {"a source without channels", header_of(1, 1, 8, 0),
         [](RstRoot* s) { return RstExtendChannel::create(s, 0, 4, nullptr); }, INVALID_PARAM,
         "RstExtendChannel::create()"},
        {"fixed-point samples of 16 bits", header_of(1, 1, 16, 1, nullptr, 2),
         [](RstRoot* s) { return RstExtendChannel::create(s, 3, 4, nullptr); }, NOT_IMPLEMENTED,
         "RstExtendChannel::create()"},
        {"channel 3 of three", header_of(1, 1, 8, 3),
         [](RstRoot* s) { return RstSelectChannel::create(s, 3, nullptr); }, INVALID_PARAM,
         "RstSelectChannel::create()"},
        {"channel 1 of one", header_of(1, 1, 8, 1),
         [](RstRoot* s) { return RstSelectChannel::create(s, 1, nullptr); }, INVALID_PARAM,
         "RstSelectChannel::create()"},
        {"selection of floating-point samples", header_of(1, 1, 32, 3, nullptr, 2),
         [](RstRoot* s) { return RstSelectChannel::create(s, 0, nullptr); }, NOT_IMPLEMENTED,
         "RstSelectChannel::create()"},
        {"1-bit pixels cannot be reversed", header_of(8, 1, 1, 3),
         [](RstRoot* s) { return RstReverseChannel::create(s, nullptr); }, NOT_IMPLEMENTED,
         "RstReverseChannel::create()"},
        {"sample format 3 is no factory's", header_of(1, 1, 32, 3, nullptr, 3),
         [](RstRoot* s) { return RstReverseChannel::create(s, nullptr); }, NOT_IMPLEMENTED,
         "RstReverseChannel::create()"},
        {"sample format 3 for the max value", header_of(1, 1, 32, 3, nullptr, 3),
         [](RstRoot* s) { return RstAppendChannelMaxValue::create(s, nullptr); }, NOT_IMPLEMENTED,
         "RstAppendChannelMaxValue::create()"},
        {"sample format 3 for the extension", header_of(1, 1, 32, 1, nullptr, 3),
         [](RstRoot* s) { return RstExtendChannel::create(s, 3, 4, nullptr); }, NOT_IMPLEMENTED,
         "RstExtendChannel::create()"},
        {"the in-place reversal only takes 8-bit RGB", header_of(1, 1, 16, 3),
         [](RstRoot* s) { return RstReverseChannel3UInt8::create(s); }, INVALID_PARAM,
         "RstReverseChannel3UInt8::create()"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Made anew for each case, so the last report can only come from the factory call under
        // test and not from an earlier case.
        Reports reports;
        // Twelve bytes hold the widest line among the cases, one pixel of three 32-bit samples.
        auto* src = new LineSource(c.header, {std::vector<uint8_t>(12)});
        EXPECT_EQ(raised([&] { c.make(src); }), c.status);
        EXPECT_EQ(reports.last().text, c.text);
        // A refused source stays with the caller, unlike one that a node has taken over, so it has
        // to be released here.
        src->release();
    }
    // A null source has no header to examine, so every factory must refuse it before looking at
    // the other arguments; only the status is checked here.
    const std::function<RstRoot*()> nullSources[] = {
        [] { return RstExtendChannel::create(nullptr, 3, 4, nullptr); },
        [] { return RstSelectChannel::create(nullptr, 0, nullptr); },
        [] { return RstAppendChannelMaxValue::create(nullptr, nullptr); },
        [] { return RstReverseChannel::create(nullptr, nullptr); },
    };
    for (const auto& make : nullSources) {
        EXPECT_EQ(raised(make), INVALID_PARAM);
    }
}

TEST(ChannelOperations, ReversedGrayBecomesTheKOfCMYK) {
    const auto out8 = pull(header_of(2, 1, 8, 1, RstColorType::gray_reverse()), {7, 250}, [](RstRoot* s) {
        return RstExtendChannel::create(s, 3, 4, RstColorType::cmyk());
    });
    // The gray sample goes unchanged into channel 3, and the three channels before it are filled
    // with 0, so 7 becomes 0, 0, 0, 7. The value is not inverted on the way.
    EXPECT_EQ(out8.line, (std::vector<uint8_t>{0, 0, 0, 7, 0, 0, 0, 250}));
    EXPECT_EQ(out8.header.samples_per_pixel, 4);
    EXPECT_EQ(out8.header.color_type, RstColorType::cmyk());

    // Two 1-bit pixels 1, 0 become 0001 0000.
    const auto out1 = pull(header_of(2, 1, 1, 1), {0x80}, [](RstRoot* s) {
        return RstExtendChannel::create(s, 3, 4, RstColorType::cmyk());
    });
    ASSERT_FALSE(out1.line.empty());
    EXPECT_EQ(out1.line[0], 0x10);
}

TEST(ChannelOperations, SelectionKeepsOneChannel) {
    const auto out = pull(header_of(2, 1, 16, 3), words({1, 2, 3, 4, 5, 6}),
                          [](RstRoot* s) { return RstSelectChannel::create(s, 2, RstColorType::gray()); });
    // Index 2 counts from zero within each pixel: (1, 2, 3) gives 3 and (4, 5, 6) gives 6.
    EXPECT_EQ(as_words(out.line), (std::vector<uint16_t>{3, 6}));
    EXPECT_EQ(out.header.samples_per_pixel, 1);
    EXPECT_EQ(out.header.color_type, RstColorType::gray());
}

TEST(ChannelOperations, AppendedChannelIsTheLargest) {
    const auto out8 =
        pull(header_of(2, 1, 8, 3, RstColorType::rgb()), {10, 200, 30, 5, 5, 9},
             [](RstRoot* s) { return RstAppendChannelMaxValue::create(s, RstColorType::cmyk()); });
    // The maximum is taken per pixel and not per line: the first pixel appends 200, the second 9.
    // The original samples stay in front of it in their order.
    EXPECT_EQ(out8.line, (std::vector<uint8_t>{10, 200, 30, 200, 5, 5, 9, 9}));
    EXPECT_EQ(out8.header.color_type, RstColorType::cmyk());
    // 1-bit pixel 0 1 0 followed by 0 0 0: 0101 0000.
    const auto out1 = pull(header_of(2, 1, 1, 3), {0x40},
                           [](RstRoot* s) { return RstAppendChannelMaxValue::create(s, nullptr); });
    ASSERT_FALSE(out1.line.empty());
    EXPECT_EQ(out1.line[0], 0x50);
    // Fixed-point samples (sample format 2, 32 bits) compare signed: -1.0 is below 0.5.
    const int32_t raw[2] = {-4096, 2048};
    std::vector<uint8_t> fixedBytes(sizeof raw);
    std::memcpy(fixedBytes.data(), raw, sizeof raw);
    const auto outF = pull(header_of(1, 1, 32, 2, nullptr, 2), fixedBytes,
                           [](RstRoot* s) { return RstAppendChannelMaxValue::create(s, nullptr); });
    // Two source samples and the appended one take 4 bytes each, which puts the appended one at
    // byte 8.
    ASSERT_EQ(outF.line.size(), 12u);
    int32_t appended = 0;
    std::memcpy(&appended, outF.line.data() + 8, 4);
    EXPECT_EQ(appended, 2048);
    EXPECT_EQ(outF.header.sample_format, 2);
    // Unsigned comparison of 16-bit samples: 0x8000 is larger than 0x7FFF.
    const auto out16 = pull(header_of(1, 1, 16, 2), words({0x7FFF, 0x8000}),
                            [](RstRoot* s) { return RstAppendChannelMaxValue::create(s, nullptr); });
    // Read as signed, 0x8000 would be -32768 and 0x7FFF would be appended instead.
    EXPECT_EQ(as_words(out16.line), (std::vector<uint16_t>{0x7FFF, 0x8000, 0x8000}));
}

TEST(ChannelOperations, ReversalOrdersChannelsBackwards) {
    const auto out16 = pull(header_of(1, 1, 16, 4), words({1, 2, 3, 4}),
                            [](RstRoot* s) { return RstReverseChannel::create(s, nullptr); });
    EXPECT_EQ(as_words(out16.line), (std::vector<uint16_t>{4, 3, 2, 1}));

    // With an odd count the middle channel keeps its place, here the 3, while the outer pairs
    // change places.
    const auto out5 = pull(header_of(1, 1, 8, 5), {1, 2, 3, 4, 5},
                           [](RstRoot* s) { return RstReverseChannel::create(s, nullptr); });
    EXPECT_EQ(out5.line, (std::vector<uint8_t>{5, 4, 3, 2, 1}));

    // These values are exact in binary, so they can be compared for equality after the trip
    // through bytes.
    const double in[3] = {0.25, 0.5, 1.0};
    std::vector<uint8_t> bytes(sizeof in);
    std::memcpy(bytes.data(), in, sizeof in);
    // The source states sample format 2 with 64 bits, but the header answered afterwards states 3,
    // so a reader of the node must go by the node's header and not by the source's.
    const auto outD = pull(header_of(1, 1, 64, 3, nullptr, 2), bytes,
                           [](RstRoot* s) { return RstReverseChannel::create(s, nullptr); });
    double back[3] = {};
    ASSERT_EQ(outD.line.size(), sizeof back);
    std::memcpy(back, outD.line.data(), sizeof back);
    EXPECT_EQ(back[0], 1.0);
    EXPECT_EQ(back[2], 0.25);
    EXPECT_EQ(outD.header.sample_format, 3) << "the double transformer answers its own sample kind";
}

TEST(ChannelOperations, EightBitRGBIsReversedInPlaceUnderTheSourceHeader) {
    // The line has seven bytes, but two pixels of three bytes use only six; the seventh must
    // neither appear in the output nor be swapped into a pixel. RstReverseChannel::create() takes
    // a different path for this layout than for the 16-bit and five-channel sources above, which
    // shows in the header: the colour type passed in has no effect.
    const auto out = pull(header_of(2, 1, 8, 3, RstColorType::rgb()), {1, 2, 3, 4, 5, 6, 7},
                          [](RstRoot* s) { return RstReverseChannel::create(s, RstColorType::cmy()); });
    EXPECT_EQ(out.line, (std::vector<uint8_t>{3, 2, 1, 6, 5, 4})) << "whole pixels only";
    EXPECT_EQ(out.header.color_type, RstColorType::rgb()) << "the colour type argument is not used";

    // A source with lines longer than its pixels reads straight into a buffer of its own line size.
    auto* padded =
        new LineSource(header_of(1, 1, 8, 3, RstColorType::rgb()), {std::vector<uint8_t>(16, 1)}, 16);
    auto* node = dynamic_cast<RstRead*>(RstReverseChannel::create(padded, nullptr));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->line_bytes(), 16);
    node->release();
}

TEST(ChannelTransformers, InversesAndLayouts) {
    const CtExtendChannel<UIntNBit<8>> extend(1, 4, 3, 0);
    InverseResult r = extend.inverse();
    // The inverse comes back as a raw pointer that the caller owns, hence the unique_ptr here and
    // for the reversal below.
    std::unique_ptr<ColorTransformer> select(r.transformer);
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(select->input_channels(), 4u);
    EXPECT_EQ(select->channels(), 1u);
    const std::vector<uint8_t> gray{9, 77};
    // One channel becomes four with the sample in the last place, so 9 turns into 0, 0, 0, 9 and
    // selecting channel 3 brings 9 back.
    const auto cmyk = run<uint8_t>(extend, gray);
    EXPECT_EQ(run<uint8_t>(*select, cmyk), gray) << "the selection keeps channel 3 of four";

    // Selecting one channel of three drops the other two, and nothing can restore them, so the
    // answer is a null transformer with a status that says so.
    const InverseResult none = CtSelectChannel<UIntNBit<16>>(3, 1, 0).inverse();
    EXPECT_EQ(none.transformer, nullptr);
    EXPECT_EQ(none.status, 2);

    const CtReverseChannel<UIntNBit<8>> reverse(5);
    std::unique_ptr<ColorTransformer> self(reverse.inverse().transformer);
    ASSERT_NE(self, nullptr);
    const std::vector<uint8_t> px{1, 2, 3, 4, 5};
    // Reversing twice restores the order, so the inverse of a reversal is a reversal over the same
    // five channels.
    EXPECT_EQ(run<uint8_t>(*self, run<uint8_t>(reverse, px)), px);
}
