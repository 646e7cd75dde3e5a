// The colour transform stage, the lookup-table transformers and the transformer framework they rest on.

#include "compactpdf/rst/colour/CtColorTransformerMToN.h"
#include "compactpdf/rst/colour/CtGamma.h"
#include "compactpdf/rst/colour/CtLUT.h"
#include "compactpdf/rst/colour/CtTablizedLUT.h"
#include "compactpdf/rst/colour/RstColorAttributes.h"
#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstTransformColor.h"
#include "compactpdf/rst/colour/RstTransformColorGamma.h"
#include "compactpdf/rst/colour/RstTransformColorLUT.h"
#include "tests/compactpdf/rst/colour/ColourTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>

using namespace colourtest;

namespace {

// Copies 1-bit samples through and records every call, to see what the stage asks of its transformer.
class BitProbe : public CtColorTransformerMToN<UIntNBit<1>, UIntNBit<1>> {
public:
    // The probe only borrows the vector, so calls has to outlive the probe, its clones and a stage
    // that holds one of them.
    explicit BitProbe(std::vector<unsigned int>* calls) : CtColorTransformerMToN(1, 1), m_calls(calls) {}
    // No inverse is handed out: the pointer is null and the status is non-zero.
    InverseResult inverse() const override { return InverseResult{nullptr, 2}; }
    // A clone records into the same vector, so the test still sees the calls when a copy does the
    // work.
    ColorTransformer* clone() const override { return new BitProbe(m_calls); }
    // The method is const yet can append to the vector, because only the pointer is a member. One
    // entry is made per call and holds the count that was asked for, including a count of zero.
    void transform_samples(const uint8_t* src, uint8_t* dst, unsigned int pixels) const override {
        m_calls->push_back(pixels);
        for (unsigned int i = 0; i < pixels; ++i) {
            // Each bit is inverted, 0 to 1 and 1 to 0, so a bit that was written can be told from
            // one that was left alone.
            SampleTraits<UIntNBit<1>>::set(dst, i,
                                           static_cast<uint8_t>(1 - SampleTraits<UIntNBit<1>>::get(src, i)));
        }
    }

private:
    std::vector<unsigned int>* m_calls;
};

// A transformer that says it cannot be used.
class Unusable : public CtGamma<UIntNBit<8>, UIntNBit<16>> {
public:
    Unusable() : CtGamma(1, 1.0) {}
    bool is_valid() const override { return false; }
    // A clone must report itself invalid too; a plain gamma clone would turn usable as soon as it
    // was copied.
    ColorTransformer* clone() const override { return new Unusable(); }
};

// The stage built from a chain, which only derived stages may make.
class ChainStage : public RstTransformColor {
public:
    // Construction alone does not make the stage ready. The tests call rst_initiate() afterwards,
    // and that is where the chain is split into stages and where an unusable chain is refused.
    ChainStage(RstRead* source, const ColorTransformerChain& chain)
        : RstTransformColor(source, chain, nullptr) {}
};

// The table is planar: the entry for value v of channel c is at c * 256 + v, so channel 1 starts
// at 256 and channel 2 at 512.
std::vector<uint8_t> lut3x8() {
    // Channel 0 identity, channel 1 the signed-to-offset move (v - 128 mod 256), channel 2 complement.
    std::vector<uint8_t> t(3 * 256);
    for (int v = 0; v < 256; ++v) {
        t[v] = static_cast<uint8_t>(v);
        // The mask wraps negative differences back into a byte: 200 gives 72, while 0 gives -128
        // and so 128.
        t[256 + v] = static_cast<uint8_t>((v - 128) & 0xFF);
        t[512 + v] = static_cast<uint8_t>(255 - v);
    }
    return t;
}

} // namespace

TEST(RstTransformColorLUT, AppliesEachChannelsTableAndOwnsACopy) {
    // After a successful create the test releases only the node, which has taken over the source.
    // After a refusal the source is still the test's own to release.
    auto* src = new LineSource(header_of(2, 2, 8, 3, RstColorType::lab()),
                               {{0, 0, 0, 10, 200, 255}, {255, 128, 1, 7, 8, 9}});
    // The unique_ptr lets the test destroy the table halfway through, before the first line is
    // read.
    auto table = std::make_unique<std::vector<uint8_t>>(lut3x8());
    auto* node = dynamic_cast<RstRead*>(RstTransformColorLUT::create(src, table->data(), nullptr));
    ASSERT_NE(node, nullptr);
    table.reset(); // the stage keeps its own copy
    const RstHeader h(node);
    EXPECT_EQ(h.color_type, RstColorType::lab()) << "a null colour type keeps the source's";
    EXPECT_EQ(h.bits_per_sample, 8);
    EXPECT_EQ(h.samples_per_pixel, 3);
    const auto lines = read_all(node);
    ASSERT_EQ(lines.size(), 2u);
    // The second pixel (10, 200, 255) becomes (10, 72, 0): the identity, 200 - 128 and 255 - 255.
    EXPECT_EQ(lines[0], (std::vector<uint8_t>{0, 128, 255, 10, 72, 0}));
    // In channel 1, 128 moves to 0, and 8 - 128 = -120 wraps to 136.
    EXPECT_EQ(lines[1], (std::vector<uint8_t>{255, 0, 254, 7, 136, 246}));
    node->release();
}

// Channel 0 is complemented in every case, and at most one entry of another channel departs from
// the identity. A shortcut for level tables therefore has to look at all 256 entries of channels 1
// and 2 before it may skip them.
TEST(RstTransformColorLUT, ALevelTableOnTheFirstChannelLeavesTheOthersAsTheyAre) {
    // A level table changes channel 0 only; the other channels' tables are the identity or differ from it
    // in one entry, which must still be applied.
    struct Case {
        const char* why;
        int changedChannel; // -1: channels 1 and 2 the identity
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {"channels 1 and 2 the identity", -1, {255, 200, 7, 0, 0, 255}},
        {"channel 1 maps 200 to 3", 1, {255, 3, 7, 0, 0, 255}},
        {"channel 2 maps 7 to 3", 2, {255, 200, 3, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<uint8_t> table(3 * 256);
        for (int v = 0; v < 256; ++v) {
            table[v] = static_cast<uint8_t>(255 - v);
            table[256 + v] = static_cast<uint8_t>(v);
            table[512 + v] = static_cast<uint8_t>(v);
        }
        if (c.changedChannel == 1) {
            // The first pixel has 200 in channel 1, so the changed entry shows there; the second
            // pixel has 0 and keeps it.
            table[256 + 200] = 3;
        } else if (c.changedChannel == 2) {
            // The 7 in channel 2 of the first pixel meets this entry; the 255 of the second pixel
            // does not.
            table[512 + 7] = 3;
        }
        // The pixels are (0, 200, 7) and (255, 0, 255), so channel 0 gives 255 and then 0 in all
        // cases.
        auto* src = new LineSource(header_of(2, 1, 8, 3, RstColorType::ycbcr()), {{0, 200, 7, 255, 0, 255}});
        auto* node = dynamic_cast<RstRead*>(RstTransformColorLUT::create(src, table.data(), nullptr));
        ASSERT_NE(node, nullptr);
        const auto lines = read_all(node);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], c.expected);
        node->release();
    }
}

TEST(RstTransformColorLUT, SixteenBitTableKeepsDepthAndGivenColourTypeReplaces) {
    // A 16-bit sample can index any of 65536 entries, so a one-channel table needs that many
    // 16-bit values.
    std::vector<uint16_t> table(65536);
    for (size_t v = 0; v < table.size(); ++v) {
        table[v] = static_cast<uint16_t>(65535 - v);
    }
    auto* src = new LineSource(header_of(3, 1, 16, 1, RstColorType::gray()), {words({0, 1, 65535})});
    auto* node =
        dynamic_cast<RstRead*>(RstTransformColorLUT::create(src, table.data(), RstColorType::gray_reverse()));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(RstHeader(node).color_type, RstColorType::gray_reverse());
    EXPECT_EQ(RstHeader(node).bits_per_sample, 16);
    const auto lines = read_all(node);
    ASSERT_EQ(lines.size(), 1u);
    // The table maps v to 65535 - v, so 1 gives 65534 and the two ends change places.
    EXPECT_EQ(as_words(lines[0]), (std::vector<uint16_t>{65535, 65534, 0}));
    // The node is known here only as an RstRead, so a cast to the stage class is needed to reach
    // its transformer.
    const auto* lut = node == nullptr ? nullptr : dynamic_cast<const RstTransformColor*>(node)->transformer();
    ASSERT_NE(lut, nullptr);
    EXPECT_EQ(lut->inverse().status, 3) << "a caller's table has no inverse";
    // With a null pointer in the result there is nothing to delete, so calling inverse() twice
    // leaks nothing.
    EXPECT_EQ(lut->inverse().transformer, nullptr);
    node->release();
}

// Bad arguments (no source, no table, no bits) give INVALID_PARAM, floating-point samples
// INVALID_DATA, and integer depths without a table form NOT_IMPLEMENTED.
TEST(RstTransformColorLUT, RefusesWhatItCannotServe) {
    const auto table = lut3x8();
    struct Case {
        const char* why;
        RstHeader header;
        // Set for the one case that passes a null table; its header is a plain 8-bit one, so the
        // table is the only thing missing.
        bool nullTable;
        int32_t status;
    };
    const Case cases[] = {
        {"12-bit samples have no table form", header_of(4, 1, 12, 1), false, NOT_IMPLEMENTED},
        {"1-bit samples have no table form", header_of(8, 1, 1, 1), false, NOT_IMPLEMENTED},
        {"floating-point samples are not table indexes", header_of(1, 1, 32, 1, nullptr, 3), false,
         INVALID_DATA},
        {"no table", header_of(1, 1, 8, 1), true, INVALID_PARAM},
        {"no bits", header_of(1, 1, 0, 1), false, INVALID_PARAM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Reports reports;
        // Eight zero bytes are enough for the widest line here, 4 samples of 12 bits in 6 bytes.
        auto* src = new LineSource(c.header, {std::vector<uint8_t>(8)});
        EXPECT_EQ(
            raised([&] { RstTransformColorLUT::create(src, c.nullTable ? nullptr : table.data(), nullptr); }),
            c.status);
        EXPECT_EQ(reports.last().text, "RstTransformColorLUT::create()");
        // A refused create leaves the source with the caller, so the test must release it in each
        // round.
        src->release();
    }
    Reports reports;
    EXPECT_EQ(raised([&] { RstTransformColorLUT::create(nullptr, table.data(), nullptr); }), INVALID_PARAM);
}

// The transformer belongs to create() from the moment it is passed in, even when the call is
// refused. The source does not: it passes to the stage only on success, so the test releases it
// after each refusal.
TEST(RstTransformColor, CreateRefusesMissingPartsAndCodedSourcesAndDeletesTheTransformer) {
    std::vector<unsigned int> calls;
    {
        Reports reports;
        // The test keeps no pointer to the probe, so nothing but create() can delete it.
        EXPECT_EQ(raised([&] { RstTransformColor::create(nullptr, new BitProbe(&calls), nullptr); }),
                  INVALID_PARAM);
        EXPECT_EQ(reports.last().text, "RstTransformColor::create()");
    }
    {
        auto* src = new LineSource(header_of(8, 1, 1, 1), {{0}});
        EXPECT_EQ(raised([&] { RstTransformColor::create(src, nullptr, nullptr); }), INVALID_PARAM);
        src->release();
    }
    {
        // The sanitizer's leak check shows whether the refused transformer was deleted.
        Reports reports;
        auto* src = new LineSource(header_of(8, 1, 1, 1, nullptr, 0, RstHeader::CODING_MMR), {{0}});
        EXPECT_EQ(raised([&] { RstTransformColor::create(src, new BitProbe(&calls), nullptr); }),
                  INVALID_DATA);
        EXPECT_EQ(reports.last().text, "RstTransformColor::create()");
        src->release();
    }
    // The refusals come before any sample is transformed, so none of the probes has recorded a
    // call.
    EXPECT_TRUE(calls.empty());
}

// The stage counts samples from the bytes of the line, not from its width: 2 bytes of 1-bit
// samples are 16 samples, although only 10 are pixels.
TEST(RstTransformColor, SubByteLinesTransformTheirFillBitsAndTheEndCallsNoTransformer) {
    std::vector<unsigned int> calls;
    // 10 pixels of 1 bit in 2 bytes: 1011 0010 11|00 0000
    auto* src = new LineSource(header_of(10, 1, 1, 1), {{0xB2, 0xC0}});
    auto* node =
        dynamic_cast<RstRead*>(RstTransformColor::create(src, new BitProbe(&calls), RstColorType::gray()));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->line_bytes(), 2);
    std::vector<uint8_t> out(2, 0);
    EXPECT_EQ(node->read(out.data()), 2);
    // 0xB2 is 1011 0010 and inverts to 0x4D; 0xC0 inverts to 0x3F, whose six low bits are the
    // inverted fill bits.
    EXPECT_EQ(out, (std::vector<uint8_t>{0x4D, 0x3F}));
    // A result of 0 marks the end of the image. The transformer must not be called for it, or
    // calls would hold a second entry.
    EXPECT_EQ(node->read(out.data()), 0);
    EXPECT_EQ(calls, (std::vector<unsigned int>{16}))
        << "one call per line, fill bits counted, none at the end";
    node->release();
}

// Writing a run that ends inside a byte has to merge with what the byte holds, not overwrite it.
TEST(RstTransformColor, OneBitWritesLeaveTheBitsBeyondTheRun) {
    std::vector<unsigned int> calls;
    BitProbe probe(&calls);
    const uint8_t src[2] = {0x00, 0x00};
    uint8_t dst[2] = {0x00, 0x55}; // 0101 0101 after the run of 11 samples
    probe.transform(src, dst, 11);
    EXPECT_EQ(dst[0], 0xFF);
    // Samples 8 to 10 set the top three bits, 0xE0. The low five bits of 0x55 are 1 0101, or 0x15,
    // and stay, which makes 0xF5.
    EXPECT_EQ(dst[1], 0xE0 | 0x15) << "bits 11..15 keep their values";
    probe.transform(src, dst, 0);
    EXPECT_EQ(dst[0], 0xFF) << "a run of zero pixels writes nothing";
}

TEST(RstTransformColor, WideningStageSizesItsLineFromTheSourceLine) {
    // 8-bit gray through an 8-to-16 gamma table: 3 source bytes give 6 bytes.
    auto* src = new LineSource(header_of(3, 1, 8, 1), {{0, 128, 255}});
    // The attributes are taken from the source before the stage exists, because the gamma factory
    // needs the depth and channel count to choose its table.
    const RstColorAttributes attributes(src);
    auto* node = dynamic_cast<RstRead*>(
        RstTransformColor::create(src, RstTransformColorGamma::create(attributes, 2.2), nullptr));
    ASSERT_NE(node, nullptr);
    // The line grows by the ratio of output to input depth: 3 bytes * 16 / 8 = 6.
    EXPECT_EQ(node->line_bytes(), 6);
    const auto lines = read_all(node);
    ASSERT_EQ(lines.size(), 1u);
    // The middle value is (128 / 255) ^ 2.2 * 65535, about 14386.
    EXPECT_EQ(as_words(lines[0]), (std::vector<uint16_t>{0, 14386, 65535}));
    // The first read_all() has used up the only line, so without the reset the next one would find
    // no lines.
    node->reset();
    EXPECT_EQ(read_all(node).size(), 1u) << "reset goes back to the source's first line";
    node->release();
}

// A stage runs one transformer. For a longer chain, create_previous() puts the earlier members
// into stages of their own between the source and this stage, which then keeps the last member.
TEST(RstTransformColor, ChainsBecomeStagesInFront) {
    ColorTransformerChain one;
    one.append(new CtGamma<UIntNBit<8>, UIntNBit<16>>(1, 1.0));
    auto* src = new LineSource(header_of(2, 1, 8, 1), {{1, 255}});
    EXPECT_EQ(RstTransformColor::create_previous(src, one), src) << "a chain of one needs no stage in front";

    ColorTransformerChain two = one;
    two.append(new CtGamma<UIntNBit<16>, UIntNBit<8>>(1, 1.0));
    auto* stage = new ChainStage(src, two);
    // The stage is made with new and not by a factory, so the test must initiate it before
    // reading.
    ASSERT_TRUE(rst_initiate(stage));
    EXPECT_NE(stage->source(), src) << "the first member runs in a stage in front";
    const auto lines = read_all(stage);
    ASSERT_EQ(lines.size(), 1u);
    // Gamma 1 widens 1 to 257 and 255 to 65535, and the second member brings both back.
    EXPECT_EQ(lines[0], (std::vector<uint8_t>{1, 255})) << "8 to 16 and back";
    stage->release();

    Reports reports;
    ColorTransformerChain broken;
    broken.append(new Unusable());
    // The second member is needed: with the unusable one alone, create_previous() would return the
    // source without building a stage.
    broken.append(new CtGamma<UIntNBit<16>, UIntNBit<8>>(1, 1.0));
    auto* src3 = new LineSource(header_of(2, 1, 8, 1), {{1, 255}});
    EXPECT_EQ(raised([&] { RstTransformColor::create_previous(src3, broken); }), NOT_ENOUGH_MEMORY);
    EXPECT_EQ(reports.last().text, "RstTransformColor::create_previous()");
    src3->release();

    auto* src2 = new LineSource(header_of(2, 1, 8, 1), {{1, 255}});
    auto* empty = new ChainStage(src2, ColorTransformerChain());
    // The constructor accepts the empty chain; the error comes only from initiating the stage.
    EXPECT_EQ(raised([&] { rst_initiate(empty); }), NOT_ENOUGH_MEMORY)
        << "an empty chain leaves no transformer";
    EXPECT_EQ(reports.last().text, "RstTransformColor::initiate()");
    // The stage already holds src2 although initiating it failed, so releasing the stage is
    // enough.
    empty->release();
}

TEST(CtTablizedLUT, InverseIsTablizedAgainInTheOtherDirection) {
    const CtGamma<UIntNBit<8>, UIntNBit<16>> gamma(2, 1.8);
    // One table of 2 ^ 8 = 256 entries serves both channels, since the curve is the same for each.
    const CtTablizedLUT<UIntNBit<8>, UIntNBit<16>> table(gamma);
    EXPECT_EQ(table.entries(), 256u);
    InverseResult inv = table.inverse();
    ASSERT_EQ(inv.status, 0);
    // The caller owns the transformer in an InverseResult, so it goes into a unique_ptr before an
    // assertion can leave the test.
    std::unique_ptr<ColorTransformer> back(inv.transformer);
    auto* back16 = dynamic_cast<CtTablizedLUT<UIntNBit<16>, UIntNBit<8>>*>(back.get());
    ASSERT_NE(back16, nullptr);
    EXPECT_EQ(back16->entries(), 65536u);
    EXPECT_EQ(back16->input_bits(), 16u);
    EXPECT_EQ(back16->bits(), 8u);
    EXPECT_EQ(back16->input_channels(), 2u);
    // With gamma 1.8 no two 8-bit values share a 16-bit code, so every value comes back through the pair.
    std::vector<uint8_t> values(512);
    for (size_t i = 0; i < values.size(); ++i) {
        // Both channels of pixel p hold the value p, so 512 samples cover every 8-bit value in
        // each channel.
        values[i] = static_cast<uint8_t>(i / 2);
    }
    const auto mid = run<uint16_t>(table, values);
    EXPECT_EQ(run<uint8_t>(*back16, mid), values);

    InverseResult again = back16->inverse();
    std::unique_ptr<ColorTransformer> again8(again.transformer);
    auto* table8 = dynamic_cast<CtTablizedLUT<UIntNBit<8>, UIntNBit<16>>*>(again8.get());
    ASSERT_NE(table8, nullptr);
    EXPECT_EQ(table8->entries(), 256u);
    // Inverting twice must give back the same 16-bit codes, not just a table of the right size.
    EXPECT_EQ(run<uint16_t>(*table8, values), mid);
}

TEST(CtLUT, CloneIsIndependentOfTheOriginal) {
    std::vector<uint8_t> t(256);
    // Filling through reverse iterators puts 0 in the last entry and 255 in the first, so t[v] =
    // 255 - v and 200 maps to 55.
    std::iota(t.rbegin(), t.rend(), 0);
    auto original = std::make_unique<CtLUT<UIntNBit<8>, UIntNBit<8>>>(1, t.data());
    std::unique_ptr<ColorTransformer> copy(original->clone());
    // The original goes first, so a clone that merely pointed into its table would read freed
    // memory.
    original.reset();
    EXPECT_EQ(run<uint8_t>(*copy, std::vector<uint8_t>{0, 1, 200, 255}),
              (std::vector<uint8_t>{255, 254, 55, 0}));
}
