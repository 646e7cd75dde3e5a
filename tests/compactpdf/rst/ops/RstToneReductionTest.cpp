#include "compactpdf/rst/ops/RstGenerateConstantColorRasterRaw.h"
#include "compactpdf/rst/ops/RstGenerateConstantColorRasterRLE.h"
#include "compactpdf/rst/ops/RstHistogram.h"
#include "compactpdf/rst/ops/RstMerge8bitPlanes.h"
#include "compactpdf/rst/ops/RstToneReduction.h"
#include "compactpdf/rst/ops/RstToneReductionWide.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/RstColormap.h"

#include "tests/compactpdf/rst/ops/OpsTestSupport.h"

#include <cmath>

using namespace opstest;

namespace {

/// Floyd-Steinberg written plainly over a whole error image: each share w * e / 16 rounded half away from
/// zero, the last share taking what is left.
Image reference_floyd(const Image& im) {
    std::vector<std::vector<long>> err(static_cast<size_t>(im.height + 1),
                                       std::vector<long>(static_cast<size_t>(im.width + 2), 0));
    std::vector<std::vector<int>> bits(static_cast<size_t>(im.height),
                                       std::vector<int>(static_cast<size_t>(im.width), 0));
    for (int y = 0; y < im.height; ++y) {
        for (int x = 0; x < im.width; ++x) {
            long e = im.at(x, y) + err[static_cast<size_t>(y)][static_cast<size_t>(x + 1)];
            if (e >= 128) {
                bits[static_cast<size_t>(y)][static_cast<size_t>(x)] = 1;
                e -= 255;
            }
            const long r = std::lround(7.0 * e / 16.0);
            const long bl = std::lround(3.0 * e / 16.0);
            const long b = std::lround(5.0 * e / 16.0);
            err[static_cast<size_t>(y)][static_cast<size_t>(x + 2)] += r;
            err[static_cast<size_t>(y + 1)][static_cast<size_t>(x)] += bl;
            err[static_cast<size_t>(y + 1)][static_cast<size_t>(x + 1)] += b;
            err[static_cast<size_t>(y + 1)][static_cast<size_t>(x + 2)] += e - r - bl - b;
        }
    }
    return make_bits(im.width, im.height,
                     [&](int x, int y) { return bits[static_cast<size_t>(y)][static_cast<size_t>(x)]; });
}

} // namespace

TEST(RstConvertBits8To1EDType1, MatchesAPlainFloydSteinbergAndTheWorkedLines) {
    for (const auto& [why, im] : std::vector<std::pair<const char*, Image>>{
             {"gradient",
              make_image(37, 9, 1, [](int x, int y, int) { return static_cast<uint8_t>(x * 7 + y * 3); })},
             {"noise", random_image(29, 11, 1, 17u)},
         }) {
        SCOPED_TRACE(why);
        const Image got = drain(RstConvertBits8To1EDType1::create(source_of(im)));
        EXPECT_EQ(got.rows, reference_floyd(im).rows);
    }
    struct Flat {
        uint8_t level;
        std::vector<int> firstLine;
    };
    for (const Flat& f :
         {Flat{128, {1, 0, 1, 0}}, Flat{127, {0, 1, 0, 1}}, Flat{255, {1, 1, 1, 1}}, Flat{0, {0, 0, 0, 0}}}) {
        SCOPED_TRACE(static_cast<int>(f.level));
        const Image got = drain(RstConvertBits8To1EDType1::create(
            source_of(make_image(4, 2, 1, [&](int, int, int) { return f.level; }))));
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(got.at(x, 0), f.firstLine[static_cast<size_t>(x)]) << x;
        }
    }
}

TEST(RstConvertBits8To1EDType1, SkipDiffusesAndResetStartsAgain) {
    const Image im = random_image(13, 6, 1, 3u);
    const Image want = reference_floyd(im);
    RstRoot* node = RstConvertBits8To1EDType1::create(source_of(im));
    auto* reader = dynamic_cast<RstRead*>(node);
    ASSERT_EQ(reader->skip(3), 3);
    std::vector<uint8_t> line(2);
    ASSERT_EQ(reader->read(line.data()), 2);
    EXPECT_EQ(line, want.rows[3]);
    reader->reset();
    ASSERT_EQ(reader->read(line.data()), 2);
    EXPECT_EQ(line, want.rows[0]);
    node->release();
}

TEST(RstToneThresholds, SamplesAboveTheThresholdOnly) {
    const Image im = make_image(10, 1, 1, [](int x, int, int) { return static_cast<uint8_t>(x * 20); });
    // 1 bit at threshold 100: samples 120..180 set; 100 itself is not above.
    const Image bits = drain(RstConvertBits8To1Threshold::create(source_of(im), 100));
    EXPECT_EQ(bits.rows[0], (std::vector<uint8_t>{0x03, 0xC0}));
    const Image zero = drain(RstConvertBits8To1Threshold::create(source_of(im), 0));
    EXPECT_EQ(zero.rows[0], (std::vector<uint8_t>{0x7F, 0xC0}));
    const Image two = drain(RstReduceTone256To2Threshold::create(source_of(im), 100, 9, 200));
    EXPECT_EQ(two.rows[0], (std::vector<uint8_t>{9, 9, 9, 9, 9, 9, 200, 200, 200, 200}));

    const auto high =
        refusal([&](Inputs& in) { return RstConvertBits8To1Threshold::create(in(source_of(im)), 255); });
    EXPECT_EQ(high.first, -2);
    auto* bilevel = source_of(make_bits(8, 1, [](int, int) { return 1; }));
    EXPECT_EQ(RstConvertBits8To1Threshold::create(bilevel, 10), bilevel);
    EXPECT_EQ(RstConvertBits8To1EDType1::create(bilevel), bilevel);
    bilevel->release();
    const auto rgb = refusal([](Inputs& in) {
        return RstReduceTone256To2Threshold::create(in(source_of(random_image(2, 1, 3, 1))), 1, 0, 1);
    });
    EXPECT_EQ(rgb.first, -3);
}

TEST(RstReduceTone256To2ThresholdByHist, FindsTheValleyAfterTheDarkPeak) {
    // 1000 pixels at level 10: smoothed 9, 10, 11 hold 333; the peak is 9 and the valley 12.
    std::vector<uint32_t> counts(256, 0);
    counts[10] = 1000;
    EXPECT_EQ(RstReduceTone256To2ThresholdByHist::threshold_of(counts, 1000), 12u);
    const Image im = make_image(40, 25, 1, [](int, int, int) { return 10; });
    const Image out = drain(RstReduceTone256To2ThresholdByHist::create(source_of(im)));
    for (const auto& row : out.rows) {
        EXPECT_EQ(row, std::vector<uint8_t>(40, 0));
    }
    // Dark ink on a light page: ink at 20, paper at 200; the valley lies between, so ink goes to 0.
    const Image page = make_image(50, 20, 1, [](int x, int, int) { return x < 10 ? 20 : 200; });
    const Image split = drain(RstReduceTone256To2ThresholdByHist::create(source_of(page)));
    EXPECT_EQ(split.at(5, 3), 0);
    EXPECT_EQ(split.at(30, 3), 255);
}

TEST(RstHistogram, CountsEveryChannelAndThenPassesTheSourceThrough) {
    const Image im = random_image(7, 5, 3, 11u);
    RstHistogramDataList list;
    auto* source = source_of(im);
    RstRoot* node = RstHistogram::create(source, &list);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(list.size(), 3u);
    for (int c = 0; c < 3; ++c) {
        std::vector<uint32_t> want(256, 0);
        for (int y = 0; y < im.height; ++y) {
            for (int x = 0; x < im.width; ++x) {
                ++want[im.at(x, y, c)];
            }
        }
        EXPECT_EQ(list[static_cast<size_t>(c)].counts, want) << "channel " << c;
        EXPECT_EQ(list[static_cast<size_t>(c)].total, 35u);
    }
    EXPECT_EQ(drain(node).rows, im.rows); // from the first line again

    RstHistogramData all255(8);
    all255.add(255, 10000000);
    EXPECT_DOUBLE_EQ(all255.mean(), 255.0);
    EXPECT_DOUBLE_EQ(all255.variance(), 0.0);
    RstHistogramData two(8);
    two.add(0, 1);
    two.add(10, 1);
    EXPECT_DOUBLE_EQ(two.mean(), 5.0);
    EXPECT_DOUBLE_EQ(two.variance(), 25.0);
}

TEST(RstHistogram, RefusesWhatItCannotCountAndEmptiesTheListOnAShortSource) {
    RstHistogramDataList list;
    for (const auto& [why, bits, coding] : std::vector<std::tuple<const char*, int, int>>{
             {"1 bit", 1, 0}, {"16 bits", 16, 0}, {"run lines", 8, RstHeader::CODING_RLE_BILEVEL}}) {
        SCOPED_TRACE(why);
        const RstHeader h = rsttest::make_header(4, 1, bits, 1, coding);
        const auto r = refusal([&](Inputs& in) {
            return RstHistogram::create(in(new rsttest::FakeLineSource(h, {std::vector<uint8_t>(8)})), &list);
        });
        EXPECT_EQ(r.first, -3);
        EXPECT_EQ(r.second, "RstHistogram::create()");
    }
    Image shortImage = random_image(4, 3, 1, 1u);
    const auto r = refusal([&](Inputs& in) {
        RstHeader h = rsttest::make_header(4, 5, 8, 1); // declares 5 lines, delivers 3
        return RstHistogram::create(in(new rsttest::FakeLineSource(h, shortImage.rows)), &list);
    });
    EXPECT_EQ(r.first, -3);
    EXPECT_TRUE(list.empty());
}

TEST(RstMerge8bitPlanes, InterleavesPlanesAndRefusesUnequalOnes) {
    auto plane = [](std::vector<uint8_t> row) {
        return new rsttest::FakeLineSource(rsttest::make_header(static_cast<int>(row.size()), 1, 8, 1),
                                           {row});
    };
    const Image merged =
        drain(RstMerge8bitPlanes::create({plane({1, 2}), plane({3, 4}), plane({5, 6})}, RstColorType::rgb()));
    EXPECT_EQ(merged.samples, 3);
    EXPECT_EQ(merged.rows[0], (std::vector<uint8_t>{1, 3, 5, 2, 4, 6}));
    const Image four = drain(
        RstMerge8bitPlanes::create({plane({1}), plane({2}), plane({3}), plane({4})}, RstColorType::cmyk()));
    EXPECT_EQ(four.rows[0], (std::vector<uint8_t>{1, 2, 3, 4}));
    auto* single = plane({9});
    EXPECT_EQ(RstMerge8bitPlanes::create({single}, RstColorType::rgb()), single);
    single->release();
    const auto unequal = refusal([&](Inputs& in) {
        return RstMerge8bitPlanes::create({in(plane(std::vector<uint8_t>(10))),
                                           in(plane(std::vector<uint8_t>(10))),
                                           in(plane(std::vector<uint8_t>(12)))},
                                          RstColorType::rgb());
    });
    EXPECT_EQ(unequal.first, -3);
    EXPECT_EQ(unequal.second, "RstMerge8bitPlanes::create()");
    const auto noType = refusal([&](Inputs& in) {
        return RstMerge8bitPlanes::create({in(plane({1})), in(plane({2}))}, nullptr);
    });
    EXPECT_EQ(noType.first, -2);
}

TEST(RstGenerateConstantColorRaster, PreparesOneLineAndCountsLines) {
    RstHeader h = rsttest::make_header(10, 3, 1, 1);
    h.color_type = RstColorType::gray();
    const uint8_t one = 1;
    const Image ones = drain(RstGenerateConstantColorRaster::create(h, &one));
    ASSERT_EQ(ones.rows.size(), 3u);
    EXPECT_EQ(ones.rows[0], (std::vector<uint8_t>{0xFF, 0xFF}));
    RstHeader rgb = rsttest::make_header(2, 4, 8, 3);
    rgb.color_type = RstColorType::rgb();
    const uint8_t colour[3] = {1, 2, 3};
    RstRoot* node = RstGenerateConstantColorRaster::create(rgb, colour);
    auto* reader = dynamic_cast<RstRead*>(node);
    EXPECT_EQ(reader->skip(10), 4); // only the lines left
    reader->reset();
    const Image lines = drain(node);
    ASSERT_EQ(lines.rows.size(), 4u);
    EXPECT_EQ(lines.rows[3], (std::vector<uint8_t>{1, 2, 3, 1, 2, 3}));

    RstHeader mapped = rsttest::make_header(4, 1, 8, 1);
    mapped.color_type = RstColorType::rgb();
    mapped.colormap = RstCountedHandle<RstColormap>(new RstColormap(8, 3, 4));
    const uint8_t index4 = 4;
    const auto r = refusal([&](Inputs&) { return RstGenerateConstantColorRaster::create(mapped, &index4); });
    EXPECT_EQ(r.first, -2);
    EXPECT_EQ(r.second, "RstGenerateConstantColorRasterRaw::create()");
}

// Constant run lines: every pixel set gives one run over the width, none an empty line; headers that are not
// 1-bit single-sample run lines of sample format 0 without a colour map are refused.
TEST(RstGenerateConstantColorRasterRLE, GivesOneRunOrNoneAndRefusesOtherHeaders) {
    RstHeader h = rsttest::make_header(10, 2, 1, 1, RstHeader::CODING_RLE_BILEVEL);
    h.color_type = RstColorType::gray();
    struct Expect {
        uint8_t pixel;
        std::vector<int32_t> runs;
    };
    for (const Expect& e : {Expect{1, {0, 9, -1, -1}}, Expect{0, {-1, -1}}}) {
        const Image lines = drain(RstGenerateConstantColorRasterRLE::create(h, e.pixel));
        ASSERT_EQ(lines.rows.size(), 2u);
        std::vector<int32_t> got(lines.rows[1].size() / 4);
        std::memcpy(got.data(), lines.rows[1].data(), got.size() * 4);
        EXPECT_EQ(got, e.runs);
    }
    struct Case {
        const char* why;
        RstHeader header;
    };
    RstHeader raw = h;
    raw.coding = RstHeader::CODING_RAW;
    RstHeader grey = h;
    grey.bits_per_sample = 8;
    RstHeader twoSamples = h;
    twoSamples.samples_per_pixel = 2;
    RstHeader signedFormat = h;
    signedFormat.sample_format = 1;
    RstHeader mapped = h;
    mapped.colormap = RstCountedHandle<RstColormap>(new RstColormap(8, 3, 2));
    const Case cases[] = {
        {"raw coding", raw},         {"8 bits", grey},
        {"two samples", twoSamples}, {"signed samples", signedFormat},
        {"a colour map", mapped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto r =
            refusal([&](Inputs&) { return RstGenerateConstantColorRasterRLE::create(c.header, 1); });
        EXPECT_EQ(r.first, -2);
        EXPECT_EQ(r.second, "RstGenerateConstantColorRasterRLE::create()");
    }
}

TEST(RstConvertBits24To8, MarksDarkNeutralLabPixels) {
    // (L, a, b): dark neutral, dark but red, light neutral, at the limit.
    const std::vector<std::vector<uint8_t>> pixels = {
        {40, 128, 96}, {40, 170, 96}, {200, 128, 96}, {100, 128, 96}};
    std::vector<uint8_t> row;
    for (const auto& p : pixels) {
        row.insert(row.end(), p.begin(), p.end());
    }
    RstHeader h = rsttest::make_header(4, 1, 8, 3);
    h.color_type = RstColorType::lab();
    RstRoot* node = RstConvertBits24To8::create(new rsttest::FakeLineSource(h, {row}), 100, 20, 0, 255);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(RstHeader(node).samples_per_pixel, 1);
    EXPECT_TRUE(RstHeader(node).color_type->is_lstar());
    EXPECT_EQ(drain(node).rows[0], (std::vector<uint8_t>{255, 0, 0, 0}));
    RstRoot* none = RstConvertBits24To8::create(new rsttest::FakeLineSource(h, {row}), 0, 20, 0, 255);
    EXPECT_EQ(drain(none).rows[0], (std::vector<uint8_t>{0, 0, 0, 0})) << "limit 0 marks nothing";
    const auto rgb = refusal([&](Inputs& in) {
        RstHeader r = rsttest::make_header(4, 1, 8, 3);
        r.color_type = RstColorType::rgb();
        return RstConvertBits24To8::create(in(new rsttest::FakeLineSource(r, {row})), 100, 20, 0, 255);
    });
    EXPECT_EQ(rgb.first, -3);
}

TEST(RstConvertBits32To1Threshold, LabelsAboveTheThresholdRawAndAsRuns) {
    const uint32_t labels[10] = {0, 5, 6, 6, 2, 9, 9, 9, 1, 7};
    std::vector<uint8_t> raw(40);
    std::memcpy(raw.data(), labels, 40);
    RstHeader h = rsttest::make_header(10, 1, 32, 1);
    const Image bits = drain(
        RstConvertBits32To1Threshold::create(new rsttest::FakeLineSource(h, {raw}), 5, RstColorType::gray()));
    EXPECT_EQ(bits.rows[0], (std::vector<uint8_t>{0x37, 0x40})); // 0011 0111 01: labels 6 6 . 9 9 9 . 7

    // The same labels as value runs; abutting passing runs (6,6 then 9,9,9 would not abut: a 2 between).
    struct Run {
        uint32_t value;
        int32_t start, end;
    };
    const Run runs[] = {{0, 0, 0}, {5, 1, 1}, {6, 2, 3}, {9, 4, 7}, {1, 8, 8}, {7, 9, 9}, {0, -1, -1}};
    std::vector<uint8_t> line(sizeof runs);
    std::memcpy(line.data(), runs, sizeof runs);
    RstHeader rh = rsttest::make_header(10, 1, 32, 1, RstHeader::CODING_RLE_MULTI);
    RstRoot* node = RstConvertBits32To1ThresholdRLE::create(new rsttest::FakeLineSource(rh, {line}), 5,
                                                            RstColorType::gray());
    const auto out = rsttest::read_all(dynamic_cast<RstRead*>(node));
    node->release();
    ASSERT_EQ(out.size(), 1u);
    std::vector<int32_t> got(out[0].size() / 4);
    std::memcpy(got.data(), out[0].data(), got.size() * 4);
    EXPECT_EQ(got, (std::vector<int32_t>{2, 7, 9, 9, -1, -1})) << "6 and 9 abut and join";

    const Run bad[] = {{9, 4, 20}, {0, -1, -1}};
    std::memcpy(line.data(), bad, sizeof bad);
    rsttest::ReportRecorder recorder;
    RstRoot* badNode = RstConvertBits32To1ThresholdRLE::create(
        new rsttest::FakeLineSource(rh, {std::vector<uint8_t>(line.begin(), line.begin() + sizeof bad)}), 5,
        RstColorType::gray());
    EXPECT_TRUE(rsttest::read_all(dynamic_cast<RstRead*>(badNode)).empty())
        << "a run past the width is refused";
    badNode->release();
    ASSERT_FALSE(recorder.all().empty());
    EXPECT_EQ(recorder.all().back().status, -3);
}
