/*
 * Checks the node that cuts 32-bit label runs down to the pixels covered by a 1-bit run mask. Runs
 * are packed into byte lines, served by two fake sources, combined by the node and unpacked again
 * for comparison. Expected results come from hand-worked tables and from a per-pixel reference on
 * random lines. The refusal tests keep a recorder alive while they run, so that a failed status is
 * collected and the call goes on to its failure value.
 */
#include "compactpdf/rst/ops/RstPixelAndSameSizeRLEN32_RLE1.h"
#include "compactpdf/rst/framework/RstRLELine.h"

#include "tests/compactpdf/rst/ops/FakeLineSource.h"
#include "tests/compactpdf/rst/ops/ReportRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <tuple>
#include <vector>

namespace {

// One run as the tests handle it; start and end are both inclusive, so 0 to 9 covers ten pixels.
// On a line it takes 12 bytes, in the order value, start, end.
struct LabelRun {
    uint32_t value;
    int32_t start, end;
    bool operator==(const LabelRun& o) const { return value == o.value && start == o.start && end == o.end; }
};

// Packs runs into a line closed by a terminator record of value 0 and start and end -1. An empty
// list still yields 12 bytes, the terminator alone. Nothing is validated, so the malformed-line
// test can use it too.
std::vector<uint8_t> label_line(const std::vector<LabelRun>& runs) {
    std::vector<uint8_t> out(12 * (runs.size() + 1), 0);
    // The loop runs one step past the last run on purpose; that extra step writes the terminator.
    for (size_t i = 0; i <= runs.size(); ++i) {
        const LabelRun r = i < runs.size() ? runs[i] : LabelRun{0, -1, -1};
        std::memcpy(&out[12 * i], &r.value, 4);
        std::memcpy(&out[12 * i + 4], &r.start, 4);
        std::memcpy(&out[12 * i + 8], &r.end, 4);
    }
    return out;
}

// The mask counterpart with 8 bytes per run and no value, closed by -1, -1: two runs make a line
// of 24 bytes.
std::vector<uint8_t> mask_line(const std::vector<RstRLERun>& runs) {
    std::vector<uint8_t> out(8 * (runs.size() + 1));
    for (size_t i = 0; i <= runs.size(); ++i) {
        const RstRLERun r = i < runs.size() ? runs[i] : RstRLERun{-1, -1};
        std::memcpy(&out[8 * i], &r, 8);
    }
    return out;
}

// Unpacks a line up to its terminator and checks that nothing follows it, so callers must cut the
// buffer to the length actually read. The checks are EXPECT because a fatal ASSERT cannot be used
// in a function that returns a value.
std::vector<LabelRun> parse_labels(const std::vector<uint8_t>& line) {
    std::vector<LabelRun> out;
    for (size_t i = 0; i + 12 <= line.size(); i += 12) {
        LabelRun r;
        std::memcpy(&r.value, &line[i], 4);
        std::memcpy(&r.start, &line[i + 4], 4);
        std::memcpy(&r.end, &line[i + 8], 4);
        // A start of -1 marks the terminator, as real runs begin at 0 or later.
        if (r.start == -1) {
            EXPECT_EQ(i + 12, line.size()) << "the terminator closes the line";
            EXPECT_EQ(r.value, 0u);
            EXPECT_EQ(r.end, -1);
            return out;
        }
        out.push_back(r);
    }
    // Reached when the records run out before a terminator was seen, which includes an entirely
    // empty line.
    ADD_FAILURE() << "no terminator";
    return out;
}

RstRead* labels_source(int width, std::vector<std::vector<uint8_t>> lines, int lineBytes = 0) {
    // The height is taken before the lines are moved into the source, as the vector must not be
    // relied on afterwards.
    const int height = static_cast<int>(lines.size());
    return new rsttest::FakeLineSource(
        rsttest::make_header(width, height, 32, 1, RstHeader::CODING_RLE_MULTI), std::move(lines), lineBytes);
}

RstRead* mask_source(int width, std::vector<std::vector<uint8_t>> lines) {
    const int height = static_cast<int>(lines.size());
    return new rsttest::FakeLineSource(
        rsttest::make_header(width, height, 1, 1, RstHeader::CODING_RLE_BILEVEL), std::move(lines));
}

/// Masks one line of labels and answers the output runs.
std::vector<LabelRun> mask_one(int width, const std::vector<LabelRun>& labels,
                               const std::vector<RstRLERun>& mask) {
    // On success only the node is released here, not the two sources; after a refusal the caller
    // still has to release them.
    RstRoot* node = RstPixelAndSameSizeRLEN32_RLE1::create(
        {labels_source(width, {label_line(labels)}), mask_source(width, {mask_line(mask)})});
    EXPECT_NE(node, nullptr);
    if (node == nullptr) {
        return {};
    }
    const auto lines = rsttest::read_all(dynamic_cast<RstRead*>(node));
    node->release();
    EXPECT_EQ(lines.size(), 1u);
    // The size check above does not stop the function, so an empty result has to be handled before
    // the first line is used.
    return lines.empty() ? std::vector<LabelRun>{} : parse_labels(lines[0]);
}

} // namespace

TEST(RstPixelAndSameSizeRLEN32_RLE1, CutsLabelRunsToTheMask) {
    struct Case {
        const char* why;
        int width;
        std::vector<LabelRun> labels;
        std::vector<RstRLERun> mask;
        std::vector<LabelRun> want;
    };
    // Each output run is the overlap of a label run and a mask run, from the larger start to the
    // smaller end: labels 0 to 9 against 6 to 20 leave 6 to 9. Label runs may touch and are not
    // merged, so each keeps its own value.
    const Case cases[] = {
        {"one label run over two mask runs", 21, {{7, 0, 9}}, {{2, 3}, {6, 20}}, {{7, 2, 3}, {7, 6, 9}}},
        {"empty mask clears the line", 10, {{3, 0, 9}}, {}, {}},
        {"empty labels stay empty", 10, {}, {{0, 9}}, {}},
        {"touching label runs of different values each keep their value",
         12,
         {{1, 0, 3}, {2, 4, 7}, {3, 8, 11}},
         {{2, 9}},
         {{1, 2, 3}, {2, 4, 7}, {3, 8, 9}}},
        {"a mask run ending where a label run ends moves on in both",
         12,
         {{5, 0, 4}, {6, 6, 8}},
         {{1, 4}, {6, 6}, {8, 11}},
         {{5, 1, 4}, {6, 6, 6}, {6, 8, 8}}},
        {"values keep all 32 bits", 4, {{0xDEADBEEFu, 0, 3}}, {{1, 2}}, {{0xDEADBEEFu, 1, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(mask_one(c.width, c.labels, c.mask), c.want);
    }
}

// Random lines against a per-pixel reference: a pixel keeps its label exactly where a label run and a
// mask run both cover it; the output runs ascend and each lies in one label run and one mask run.
TEST(RstPixelAndSameSizeRLEN32_RLE1, MatchesAPerPixelReferenceOnRandomLines) {
    // The fixed seed makes a failing trial repeatable.
    std::mt19937 rng(1234);
    const int width = 37;
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<LabelRun> labels;
        // The wider signed type leaves -1 free to mean no label, apart from every 32-bit value.
        // Label 0 does occur in the data and must not be taken for an uncovered pixel.
        std::vector<int64_t> labelAt(width, -1);
        for (int x = 0; x < width;) {
            const int len = 1 + static_cast<int>(rng() % 6);
            const int end = std::min(width - 1, x + len - 1);
            // One stretch in four becomes a gap. Otherwise the next run starts right after the
            // last one, so touching label runs are frequent, even with equal values.
            if (rng() % 4 != 0) {
                const uint32_t v = rng() % 5;
                labels.push_back({v, x, end});
                for (int k = x; k <= end; ++k) {
                    labelAt[static_cast<size_t>(k)] = v;
                }
            }
            x = end + 1;
        }
        std::vector<RstRLERun> mask;
        std::vector<bool> maskAt(width, false);
        for (int x = static_cast<int>(rng() % 3); x < width;) {
            const int end = std::min(width - 1, x + static_cast<int>(rng() % 7));
            mask.push_back({x, end});
            for (int k = x; k <= end; ++k) {
                maskAt[static_cast<size_t>(k)] = true;
            }
            // At least one clear pixel stays between mask runs, as touching ones are refused:
            // after an end of 6 the next run starts at 8 to 11.
            x = end + 2 + static_cast<int>(rng() % 4);
        }
        const std::vector<LabelRun> got = mask_one(width, labels, mask);
        std::vector<int64_t> gotAt(width, -1);
        int32_t previousEnd = -1;
        for (const LabelRun& r : got) {
            // The order and range checks come before the loop that uses the run as indexes into
            // gotAt. Starting previousEnd at -1 lets a run begin at pixel 0.
            ASSERT_GT(r.start, previousEnd);
            ASSERT_LE(r.start, r.end);
            ASSERT_LT(r.end, width);
            previousEnd = r.end;
            for (int k = r.start; k <= r.end; ++k) {
                gotAt[static_cast<size_t>(k)] = r.value;
            }
        }
        for (int x = 0; x < width; ++x) {
            const int64_t want = maskAt[static_cast<size_t>(x)] ? labelAt[static_cast<size_t>(x)] : -1;
            ASSERT_EQ(gotAt[static_cast<size_t>(x)], want) << "trial " << trial << " pixel " << x;
        }
    }
}

TEST(RstPixelAndSameSizeRLEN32_RLE1, CutRunsFitEvenWhenTheLabelLinesAreTight) {
    // One label run over a mask of single pixels yields more runs than the label line had room for.
    const int width = 9;
    // The label line is 24 bytes, one run and the terminator, and the source announces exactly
    // that size. The result needs five runs and a terminator, 72 bytes, so the node cannot take
    // over the label source's line size.
    const std::vector<uint8_t> labels = label_line({{4, 0, 8}});
    RstRoot* node = RstPixelAndSameSizeRLEN32_RLE1::create(
        {labels_source(width, {labels}, static_cast<int>(labels.size())),
         mask_source(width, {mask_line({{0, 0}, {2, 2}, {4, 4}, {6, 6}, {8, 8}})})});
    ASSERT_NE(node, nullptr);
    const auto lines = rsttest::read_all(dynamic_cast<RstRead*>(node));
    node->release();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(parse_labels(lines[0]),
              (std::vector<LabelRun>{{4, 0, 0}, {4, 2, 2}, {4, 4, 4}, {4, 6, 6}, {4, 8, 8}}));
}

TEST(RstPixelAndSameSizeRLEN32_RLE1, WalksEveryLineAndSkipsInStep) {
    RstRoot* node = RstPixelAndSameSizeRLEN32_RLE1::create(
        {labels_source(8, {label_line({{1, 0, 7}}), label_line({{2, 0, 7}}), label_line({{3, 0, 7}})}),
         mask_source(8, {mask_line({{0, 1}}), mask_line({{2, 3}}), mask_line({{4, 5}})})});
    ASSERT_NE(node, nullptr);
    auto* reader = dynamic_cast<RstRead*>(node);
    RstHeader h(reader);
    // The output keeps the form of the labels, not that of the mask.
    EXPECT_EQ(h.bits_per_sample, 32);
    EXPECT_EQ(h.coding, RstHeader::CODING_RLE_MULTI);
    // The skip has to move both inputs. If only the labels moved, label 2 would meet the mask 0 to
    // 1; if only the mask moved, label 1 would come out at 2 to 3.
    EXPECT_EQ(reader->skip(1), 1);
    std::vector<uint8_t> buffer(static_cast<size_t>(reader->line_bytes()));
    const int n = reader->read(buffer.data());
    // Cuts the buffer to the bytes read, since parse_labels expects the terminator at the very
    // end. A negative result becomes an empty line and fails there.
    buffer.resize(static_cast<size_t>(std::max(n, 0)));
    EXPECT_EQ(parse_labels(buffer), (std::vector<LabelRun>{{2, 2, 3}})) << "second line of both inputs";
    reader->reset();
    const auto all = rsttest::read_all(reader);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(parse_labels(all[2]), (std::vector<LabelRun>{{3, 4, 5}}));
    node->release();
}

TEST(RstPixelAndSameSizeRLEN32_RLE1, RefusesMismatchedInputs) {
    auto header = [](int w, int h, int bits, int coding) {
        return rsttest::make_header(w, h, bits, 1, coding);
    };
    // These sources hold no lines although their headers announce two rows; the refusal must come
    // from the headers alone.
    auto src = [](const RstHeader& h) { return new rsttest::FakeLineSource(h, {}); };
    const RstHeader labels = header(8, 2, 32, RstHeader::CODING_RLE_MULTI);
    const RstHeader mask = header(8, 2, 1, RstHeader::CODING_RLE_BILEVEL);
    RstHeader signedLabels = labels;
    signedLabels.sample_format = 1;
    RstHeader twoSampleMask = mask;
    twoSampleMask.samples_per_pixel = 2;
    struct Case {
        const char* why;
        RstHeader l, m;
    };
    // Apart from the swapped operands, each case changes one property of a matching pair, so the
    // refusal can be pinned to that property.
    const Case cases[] = {
        {"different heights", labels, header(8, 3, 1, RstHeader::CODING_RLE_BILEVEL)},
        {"different widths", labels, header(9, 2, 1, RstHeader::CODING_RLE_BILEVEL)},
        {"raw labels", header(8, 2, 32, RstHeader::CODING_RAW), mask},
        {"8-bit value runs", header(8, 2, 8, RstHeader::CODING_RLE_MULTI), mask},
        {"raw mask", labels, header(8, 2, 1, RstHeader::CODING_RAW)},
        {"operands swapped", mask, labels},
        {"signed labels", signedLabels, mask},
        {"two-sample mask", labels, twoSampleMask},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A fresh recorder per case empties the shared list, so a report from an earlier case
        // cannot satisfy this one.
        rsttest::ReportRecorder recorder;
        RstRead* l = src(c.l);
        RstRead* m = src(c.m);
        EXPECT_EQ(RstPixelAndSameSizeRLEN32_RLE1::create({l, m}), nullptr);
        l->release(); // a refused input stays with its caller
        m->release();
        // Fatal, because back() on an empty list is undefined.
        ASSERT_FALSE(recorder.all().empty());
        EXPECT_EQ(recorder.all().back().status, -3);
        EXPECT_EQ(recorder.all().back().text, "RstPixelAndSameSizeRLEN32_RLE1::create()");
    }
    // Created only after the loop: all recorders share one list and one observer slot, so the end
    // of an inner one would have switched recording off for an outer one.
    rsttest::ReportRecorder recorder;
    // A wrong number of inputs is reported as -2, unlike the -3 for a pair that does not match.
    const std::vector<RstRoot*> three = {src(labels), src(mask), src(mask)};
    EXPECT_EQ(RstPixelAndSameSizeRLEN32_RLE1::create(three), nullptr);
    for (RstRoot* input : three) {
        input->release();
    }
    ASSERT_FALSE(recorder.all().empty());
    EXPECT_EQ(recorder.all().back().status, -2);
}

// Here the headers match, so create succeeds and the fault shows only when the line is read: no
// line is delivered and -3 is recorded.
TEST(RstPixelAndSameSizeRLEN32_RLE1, RefusesMalformedLinesBeforeUsingThem) {
    struct Case {
        const char* why;
        std::vector<uint8_t> labels, mask;
    };
    std::vector<uint8_t> unterminated = label_line({{1, 0, 3}});
    // Keeps the 12 bytes of the run and drops the terminator.
    unterminated.resize(12);
    // With a width of 8 the last valid end is 7. Touching runs are an error only in the mask,
    // where 0 to 2 and 3 to 5 should have been a single run.
    const Case cases[] = {
        {"label run past the width", label_line({{1, 4, 20}}), mask_line({{0, 7}})},
        {"label run ending before its start", label_line({{1, 5, 2}}), mask_line({{0, 7}})},
        {"overlapping label runs", label_line({{1, 0, 4}, {2, 3, 6}}), mask_line({{0, 7}})},
        {"label line without terminator", unterminated, mask_line({{0, 7}})},
        {"mask run past the width", label_line({{1, 0, 7}}), mask_line({{3, 9}})},
        {"touching mask runs", label_line({{1, 0, 7}}), mask_line({{0, 2}, {3, 5}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        rsttest::ReportRecorder recorder;
        RstRoot* node =
            RstPixelAndSameSizeRLEN32_RLE1::create({labels_source(8, {c.labels}), mask_source(8, {c.mask})});
        ASSERT_NE(node, nullptr);
        EXPECT_TRUE(rsttest::read_all(dynamic_cast<RstRead*>(node)).empty());
        node->release();
        ASSERT_FALSE(recorder.all().empty());
        EXPECT_EQ(recorder.all().back().status, -3);
    }
}
