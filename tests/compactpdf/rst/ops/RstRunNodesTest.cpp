/*
 * Tests the nodes that sit on a line source and change its lines as they are read: run encoding
 * and decoding, inversion, and expansion of 1-bit pixels to bytes. Each test builds a fake source,
 * passes it to a create function, and reads the lines from the node it gets back. A node that is
 * created takes over its source, so releasing the outermost node ends the chain. A refused source
 * stays with the caller, and the refusal is reported with a status and the name of the create
 * function.
 */
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstConvertBits1To8.h"
#include "compactpdf/rst/ops/RstDecodeRLE.h"
#include "compactpdf/rst/ops/RstEncodeRLE.h"
#include "compactpdf/rst/framework/RstPixelNot.h"
#include "compactpdf/rst/framework/RstPixelNotRLE.h"

#include "tests/compactpdf/rst/ops/FakeLineSource.h"
#include "tests/compactpdf/rst/ops/ReportRecorder.h"
#include "tests/compactpdf/rst/ops/RunLineTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using rsttest::FakeLineSource;
using rsttest::make_header;
using rsttest::read_all;

// Builds the bytes of a run line as they lie in memory, terminator included. An empty list
// therefore gives one {-1, -1} entry and not an empty vector.
std::vector<uint8_t> run_bytes(const std::vector<RstRLERun>& runs) {
    std::vector<RstRLERun> line = runs;
    line.push_back(RstRLERun{-1, -1});
    std::vector<uint8_t> bytes(line.size() * sizeof(RstRLERun));
    std::memcpy(bytes.data(), line.data(), bytes.size());
    return bytes;
}

// The reverse of run_bytes. The last entry must be the terminator, so callers first cut the buffer
// to the size that read returned.
std::vector<RstRLERun> runs_in(const std::vector<uint8_t>& bytes) {
    std::vector<RstRLERun> runs(bytes.size() / sizeof(RstRLERun));
    std::memcpy(runs.data(), bytes.data(), runs.size() * sizeof(RstRLERun));
    EXPECT_FALSE(runs.empty());
    EXPECT_EQ(runs.back().start, -1);
    runs.pop_back();
    return runs;
}

TEST(RstEncodeRLE, EncodesPackedLinesAndDecodesThemBack) {
    // Both lines are 10 pixels wide, so the low six bits of each second byte are padding. The
    // first line sets them, and the decoded line must have them clear.
    auto* source = new FakeLineSource(make_header(10, 2, 1, 1), {{0xFF, 0xFF}, {0x00, 0x40}});
    RstRoot* encoder = RstEncodeRLE::create(source);
    ASSERT_NE(encoder, nullptr);
    RstHeader h(encoder);
    EXPECT_EQ(h.coding, RstHeader::CODING_RLE_BILEVEL);
    EXPECT_EQ(h.width, 10);
    auto* reader = dynamic_cast<RstRead*>(encoder);
    // Room for the worst line of 10 pixels: 5 separate runs and the terminator, 6 * 8 bytes.
    EXPECT_EQ(reader->line_bytes(), 48);
    RstRoot* decoder = RstDecodeRLE::create(encoder);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(RstHeader(decoder).coding, RstHeader::CODING_RAW);
    const auto lines = read_all(dynamic_cast<RstRead*>(decoder));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::vector<uint8_t>({0xFF, 0xC0})) << "bits beyond the width are cleared";
    EXPECT_EQ(lines[1], std::vector<uint8_t>({0x00, 0x40}));
    // The decoder holds the encoder, which holds the source, so this one release is enough.
    decoder->release();
}

TEST(RstEncodeRLE, RunLinesOfAPage) {
    auto* source = new FakeLineSource(make_header(10, 3, 1, 1), {{0xFF, 0xFF}, {0x00, 0x00}, {0x81, 0x40}});
    RstRoot* encoder = RstEncodeRLE::create(source);
    ASSERT_NE(encoder, nullptr);
    const auto lines = read_all(dynamic_cast<RstRead*>(encoder));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], run_bytes({{0, 9}}));
    EXPECT_EQ(lines[1], run_bytes({}));
    // 0x81 sets pixels 0 and 7, and 0x40 in the second byte sets pixel 8 + 1 = 9.
    EXPECT_EQ(lines[2], run_bytes({{0, 0}, {7, 7}, {9, 9}}));
    encoder->release();
}

TEST(RstEncodeRLE, ShortSourceLineEndsTheImage) {
    // The source states lines of 2 bytes, but its second line has only 1. Reading must end there
    // with one line delivered, although the third line is complete.
    auto* source = new FakeLineSource(make_header(16, 3, 1, 1), {{0xFF, 0x00}, {0xF0}, {0x0F, 0x00}}, 2);
    RstRoot* encoder = RstEncodeRLE::create(source);
    ASSERT_NE(encoder, nullptr);
    EXPECT_EQ(read_all(dynamic_cast<RstRead*>(encoder)).size(), 1u);
    encoder->release();
}

TEST(RstRunNodes, RandomPagesRoundTripWithPaddingCleared) {
    std::mt19937 rng(99);
    for (int width = 1; width <= 130; ++width) {
        SCOPED_TRACE(width);
        std::vector<std::vector<uint8_t>> dirty, clean;
        for (int y = 0; y < 4; ++y) {
            // The first line is nearly empty and the last one is forced to end in a set pixel, so
            // each width covers both sparse lines and a run up to the edge.
            auto pixels = rsttest::random_pixels(rng, width, y == 0 ? 0.02 : 0.4);
            if (y == 3) {
                pixels.back() = 1;
            }
            auto line = rsttest::pack_bits(pixels);
            // The line is stored as the expected result before its padding bits are set. Swapping
            // these steps would make the test expect the junk back.
            clean.push_back(line);
            if (width % 8 != 0) {
                line.back() |= static_cast<uint8_t>(0xFF >> (width % 8));
            }
            dirty.push_back(line);
        }
        auto* source = new FakeLineSource(make_header(width, 4, 1, 1), dirty);
        // The nodes can be nested without keeping the encoder, since the decoder owns it once it
        // is created.
        RstRoot* decoder = RstDecodeRLE::create(RstEncodeRLE::create(source));
        ASSERT_NE(decoder, nullptr);
        EXPECT_EQ(read_all(dynamic_cast<RstRead*>(decoder)), clean);
        decoder->release();
    }
}

// Each line has a single set pixel at a different place, so the start of the run shows which
// source line was read.
TEST(RstRunNodes, SkipAndResetGoToTheSource) {
    auto* source = new FakeLineSource(make_header(8, 4, 1, 1), {{0x01}, {0x02}, {0x04}, {0x08}});
    RstRoot* encoder = RstEncodeRLE::create(source);
    ASSERT_NE(encoder, nullptr);
    auto* reader = dynamic_cast<RstRead*>(encoder);
    EXPECT_EQ(reader->skip(0), 0);
    // Two lines are skipped, so the next read gives the third, 0x04, whose set pixel is 5. After
    // reset the first line, 0x01, comes again with pixel 7.
    EXPECT_EQ(reader->skip(2), 2);
    std::vector<uint8_t> line(static_cast<size_t>(reader->line_bytes()));
    ASSERT_EQ(reader->read(line.data()), 16);
    // The buffer has room for the worst line, but read reported 16 bytes, one run and the
    // terminator. Only that part is passed on, because runs_in expects the terminator to be last.
    EXPECT_EQ(runs_in(std::vector<uint8_t>(line.begin(), line.begin() + 16))[0].start, 5);
    reader->reset();
    ASSERT_EQ(reader->read(line.data()), 16);
    EXPECT_EQ(runs_in(std::vector<uint8_t>(line.begin(), line.begin() + 16))[0].start, 7);
    encoder->release();
}

// Run data may name columns outside the image, and the decoder must not write past its line. At
// width 10, {8, 100000} is cut to pixels 8 and 9, which gives 0xC0, and {200, 300} adds nothing.
TEST(RstRunNodes, DecoderCutsRunsThatLeaveTheLine) {
    auto* source = new FakeLineSource(make_header(10, 1, 1, 1, RstHeader::CODING_RLE_BILEVEL),
                                      {run_bytes({{2, 3}, {8, 100000}, {200, 300}})});
    RstRoot* decoder = RstDecodeRLE::create(source);
    ASSERT_NE(decoder, nullptr);
    const auto lines = read_all(dynamic_cast<RstRead*>(decoder));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], std::vector<uint8_t>({0x30, 0xC0}));
    decoder->release();
}

// Each row pairs a create function with an input it must refuse. Refusal means a null result and
// exactly one report, with the expected status and text.
TEST(RstRunNodes, FactoriesRefuseWhatTheyCannotTake) {
    struct Case {
        const char* why;
        RstRoot* (*create)(RstRoot*);
        RstHeader header;
        bool nullSource;
        int32_t status;
        const char* text;
    };
    // One sample of 8 bits would otherwise be accepted for inversion. The colour map alone makes
    // this header a refused one, since its samples are indices.
    RstHeader palette = make_header(8, 1, 8, 1);
    palette.colormap = RstCountedHandle<RstColormap>(new RstColormap(8, 3, 2));
    const std::vector<Case> cases = {
        {"encoder without source", &RstEncodeRLE::create, {}, true, INVALID_PARAM, "RstEncodeRLE::create()"},
        {"encoder over run lines", &RstEncodeRLE::create,
         make_header(8, 1, 1, 1, RstHeader::CODING_RLE_BILEVEL), false, INVALID_DATA,
         "RstEncodeRLE::create()"},
        {"encoder over 8-bit lines", &RstEncodeRLE::create, make_header(8, 1, 8, 1), false, INVALID_DATA,
         "RstEncodeRLE::create()"},
        {"decoder without source", &RstDecodeRLE::create, {}, true, INVALID_PARAM, "RstDecodeRLE::create()"},
        {"decoder over 8-bit lines", &RstDecodeRLE::create, make_header(8, 1, 8, 1), false, INVALID_DATA,
         "RstDecodeRLE::create()"},
        {"decoder over raw 1-bit lines", &RstDecodeRLE::create, make_header(8, 1, 1, 1), false, INVALID_DATA,
         "RstDecodeRLE::create()"},
        {"inversion of a palette image", &RstPixelNot::create, palette, false, NOT_IMPLEMENTED,
         "RstPixelNot::create()"},
        {"inversion of coded data", &RstPixelNot::create, make_header(8, 1, 1, 1, RstHeader::CODING_MMR),
         false, NOT_IMPLEMENTED, "RstPixelNot::create()"},
        {"run inversion of an 8-bit image", &RstPixelNotRLE::create, make_header(8, 1, 8, 1), false,
         INVALID_DATA, "RstPixelNotRLE::create()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A new recorder for each row keeps the reports apart, so the count of 1 below belongs to
        // this call alone.
        rsttest::ReportRecorder recorder;
        FakeLineSource* source = c.nullSource ? nullptr : new FakeLineSource(c.header, {{0}});
        EXPECT_EQ(c.create(source), nullptr);
        ASSERT_EQ(recorder.all().size(), 1u);
        EXPECT_EQ(recorder.all()[0].status, c.status);
        EXPECT_EQ(recorder.all()[0].text, c.text);
        if (source) {
            source->release(); // the caller still owns a refused input
        }
    }
}

TEST(RstPixelNot, InvertsBytesOfRawLines) {
    auto* source = new FakeLineSource(make_header(3, 1, 8, 1), {{0, 200, 255}});
    RstRoot* node = RstPixelNot::create(source);
    ASSERT_NE(node, nullptr);
    // Inverting a byte is 255 minus its value, so 200 becomes 55.
    EXPECT_EQ(read_all(dynamic_cast<RstRead*>(node)), std::vector<std::vector<uint8_t>>({{255, 55, 0}}));
    node->release();

    // 21 is not a multiple of 8, so code that works in 8-byte blocks would have 5 bytes left over
    // at the end, and these are checked as well.
    std::vector<uint8_t> wide(21);
    for (size_t i = 0; i < wide.size(); ++i) {
        wide[i] = static_cast<uint8_t>(i * 13);
    }
    auto* wideSource = new FakeLineSource(make_header(21, 1, 8, 1), {wide});
    node = RstPixelNot::create(wideSource);
    const auto lines = read_all(dynamic_cast<RstRead*>(node));
    ASSERT_EQ(lines.size(), 1u);
    for (size_t i = 0; i < wide.size(); ++i) {
        // The ~ operator works on int, so the result has to be cut back to 8 bits before it is
        // compared.
        EXPECT_EQ(lines[0][i], static_cast<uint8_t>(~wide[i]));
    }
    node->release();
}

// RstPixelNot::create looks at the coding of its source and returns a RstPixelNotRLE for run
// lines. The output remains run coded, and a full line and an empty line turn into each other.
TEST(RstPixelNot, RunLinesGetTheRunInverter) {
    auto* source = new FakeLineSource(make_header(10, 3, 1, 1, RstHeader::CODING_RLE_BILEVEL),
                                      {run_bytes({{0, 2}, {5, 9}}), run_bytes({}), run_bytes({{0, 9}})}, 48);
    RstRoot* node = RstPixelNot::create(source);
    ASSERT_NE(node, nullptr);
    EXPECT_NE(dynamic_cast<RstPixelNotRLE*>(node), nullptr);
    EXPECT_EQ(RstHeader(node).coding, RstHeader::CODING_RLE_BILEVEL);
    const auto lines = read_all(dynamic_cast<RstRead*>(node));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], run_bytes({{3, 4}}));
    EXPECT_EQ(lines[1], run_bytes({{0, 9}}));
    EXPECT_EQ(lines[2], run_bytes({}));
    node->release();
}

TEST(RstPixelNot, InvertedRunLineFitsWhenTheSourceLinesAreShort) {
    // A source whose line size only holds one run: the inverted line has two runs and must still fit
    // in a buffer of the inverter's line_bytes.
    auto* source = new FakeLineSource(make_header(10, 1, 1, 1, RstHeader::CODING_RLE_BILEVEL),
                                      {run_bytes({{4, 5}})}, 16);
    RstRoot* node = RstPixelNot::create(source);
    ASSERT_NE(node, nullptr);
    auto* reader = dynamic_cast<RstRead*>(node);
    // The inverter cannot take over the 16 bytes of its source. It has to allow for the worst line
    // of width 10, 5 runs and the terminator, which is 48 bytes.
    EXPECT_GE(reader->line_bytes(), 48);
    std::vector<uint8_t> line(static_cast<size_t>(reader->line_bytes()));
    // The two gaps and the terminator take 3 * 8 = 24 bytes.
    ASSERT_EQ(reader->read(line.data()), 24);
    EXPECT_EQ(std::vector<uint8_t>(line.begin(), line.begin() + 24), run_bytes({{0, 3}, {6, 9}}));
    node->release();
}

TEST(RstConvertBits1To8, ExpandsBitsToTheTwoValues) {
    auto* source = new FakeLineSource(make_header(10, 1, 1, 1), {{0xA5, 0x80}});
    RstRoot* node = RstConvertBits1To8::create(source, 0, 255);
    ASSERT_NE(node, nullptr);
    RstHeader h(node);
    EXPECT_EQ(h.bits_per_sample, 8);
    // Each pixel becomes one byte, so the line size equals the width.
    EXPECT_EQ(dynamic_cast<RstRead*>(node)->line_bytes(), 10);
    const auto lines = read_all(dynamic_cast<RstRead*>(node));
    ASSERT_EQ(lines.size(), 1u);
    // 0xA5 is 10100101 in bits, read from the top bit down. Set bits give 255 and clear bits give
    // 0.
    EXPECT_EQ(lines[0], std::vector<uint8_t>({255, 0, 255, 0, 0, 255, 0, 255, 255, 0}))
        << "the last two come from the top bits of the second byte";
    node->release();

    auto* other = new FakeLineSource(make_header(3, 1, 1, 1), {{0x40}});
    node = RstConvertBits1To8::create(other, 7, 9);
    // Values other than 0 and 255 show that both arguments are used. The top three bits of 0x40
    // are 0, 1, 0, which gives 7, 9, 7.
    EXPECT_EQ(read_all(dynamic_cast<RstRead*>(node)), std::vector<std::vector<uint8_t>>({{7, 9, 7}}));
    node->release();
}

TEST(RstConvertBits1To8, SourceChoicesAndRefusals) {
    auto* eightBit = new FakeLineSource(make_header(4, 1, 8, 1), {{1, 2, 3, 4}});
    // The result is the source itself and not a new node around it, so there is only one object to
    // release.
    EXPECT_EQ(RstConvertBits1To8::create(eightBit, 3, 4), eightBit)
        << "an 8-bit source is returned unchanged";
    eightBit->release();

    struct Case {
        const char* why;
        RstHeader header;
        uint8_t zero, one;
        int32_t status;
    };
    // With a colour map the output values are indices. This header is refused with the values 0
    // and 255 in the table, and the same header is accepted with 0 and 1 at the end of the test.
    RstHeader mapped = make_header(8, 1, 1, 1);
    mapped.colormap = RstCountedHandle<RstColormap>(new RstColormap(8, 3, 2));
    RstHeader coded = make_header(8, 1, 1, 1, RstHeader::CODING_RLE_BILEVEL);
    RstHeader signedSamples = make_header(8, 1, 1, 1);
    signedSamples.sample_format = RstHeader::SAMPLE_SIGNED;
    const std::vector<Case> cases = {
        {"colour map with values beyond 1", mapped, 0, 255, INVALID_PARAM},
        {"run lines", coded, 0, 255, INVALID_DATA},
        {"signed samples", signedSamples, 0, 255, INVALID_DATA},
        {"4-bit samples", make_header(8, 1, 4, 1), 0, 255, INVALID_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        rsttest::ReportRecorder recorder;
        auto* source = new FakeLineSource(c.header, {{0}});
        EXPECT_EQ(RstConvertBits1To8::create(source, c.zero, c.one), nullptr);
        ASSERT_EQ(recorder.all().size(), 1u);
        EXPECT_EQ(recorder.all()[0].status, c.status);
        EXPECT_EQ(recorder.all()[0].text, "RstConvertBits1To8::create()");
        // No node took over the refused source, so it is released here.
        source->release();
    }
    // Palette indices 0 and 1 stay indices.
    auto* mappedSource = new FakeLineSource(mapped, {{0x80}});
    RstRoot* node = RstConvertBits1To8::create(mappedSource, 0, 1);
    ASSERT_NE(node, nullptr);
    // The indices still need their colours, so the new header must keep the map.
    EXPECT_TRUE(static_cast<bool>(RstHeader(node).colormap));
    node->release();
}

} // namespace
