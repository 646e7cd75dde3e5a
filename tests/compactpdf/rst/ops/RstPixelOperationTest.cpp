#include "compactpdf/rst/ops/RstLimitValue.h"
#include "compactpdf/rst/ops/RstPixelBinaryOperation.h"
#include "compactpdf/rst/ops/RstPixelCompare2.h"
#include "compactpdf/rst/framework/RstRLELine.h"
#include "compactpdf/rst/ops/RstSelectPlaneMask.h"

#include "tests/compactpdf/rst/ops/OpsTestSupport.h"

#include <cstring>

using namespace opstest;

namespace {

enum class Kind { And, Or, Sub, Paste };

RstRoot* combine(Kind kind, RstRoot* base, RstRoot* operand, uint32_t x, uint32_t y) {
    switch (kind) {
    case Kind::And:
        return RstPixelAnd::create({base, operand}, x, y);
    case Kind::Or:
        return RstPixelOr::create({base, operand}, x, y);
    case Kind::Sub:
        return RstPixelSub::create({base, operand}, x, y);
    default:
        return RstPaste::create({base, operand}, x, y);
    }
}

/// The expected pixel: base outside the operand's rectangle, else the operation of both.
int reference_pixel(Kind kind, const Image& base, const Image& op, int x, int y, int c, int ox, int oy) {
    const int b = base.at(x, y, c);
    if (x < ox || y < oy || x >= ox + op.width || y >= oy + op.height) {
        return b;
    }
    const int a = op.at(x - ox, y - oy, c);
    const bool bit = base.bits == 1;
    switch (kind) {
    case Kind::And:
        return b & a;
    case Kind::Or:
        return b | a;
    case Kind::Sub:
        return bit ? (b & (1 - a)) : std::max(b - a, 0);
    default:
        return a;
    }
}

void expect_reference(Kind kind, const Image& got, const Image& base, const Image& op, int ox, int oy) {
    ASSERT_EQ(static_cast<int>(got.rows.size()), base.height);
    for (int y = 0; y < base.height; ++y) {
        for (int x = 0; x < base.width; ++x) {
            for (int c = 0; c < base.samples; ++c) {
                ASSERT_EQ(got.at(x, y, c), reference_pixel(kind, base, op, x, y, c, ox, oy))
                    << "pixel " << x << "," << y << " channel " << c;
            }
        }
        if (base.bits == 1 && base.width % 8 != 0) {
            // Padding after the last pixel keeps the base's bits.
            const uint8_t pad = static_cast<uint8_t>(0xFF >> (base.width % 8));
            ASSERT_EQ(got.rows[static_cast<size_t>(y)].back() & pad,
                      base.rows[static_cast<size_t>(y)].back() & pad);
        }
    }
}

} // namespace

TEST(RstPixelBinaryOperation, PlacedOperandsMatchAPixelReference) {
    struct Case {
        const char* why;
        int bits, samples, bw, bh, ow, oh;
        uint32_t x, y;
    };
    const Case cases[] = {
        {"1 bit on a byte boundary, width a multiple of 8", 1, 1, 40, 6, 16, 3, 8, 2},
        {"1 bit on a byte boundary, ragged width", 1, 1, 40, 6, 13, 4, 16, 1},
        {"1 bit off the boundary, spills into a further byte", 1, 1, 40, 5, 12, 3, 3, 1},
        {"1 bit off the boundary, ends inside one byte", 1, 1, 24, 3, 3, 2, 2, 0},
        {"1 bit ending exactly on a byte", 1, 1, 24, 3, 5, 3, 3, 0},
        {"1 bit narrow operand straddling two bytes", 1, 1, 21, 4, 5, 2, 6, 2},
        {"8 bits grey", 8, 1, 11, 6, 4, 3, 5, 2},
        {"8 bits RGB at the right edge", 8, 3, 9, 4, 3, 4, 6, 0},
    };
    for (const Kind kind : {Kind::And, Kind::Or, Kind::Sub, Kind::Paste}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.why) + " op " + std::to_string(static_cast<int>(kind)));
            Image base = c.bits == 1
                             ? make_bits(c.bw, c.bh, [](int x, int y) { return (x * 7 + y * 3) % 5 < 2; })
                             : random_image(c.bw, c.bh, c.samples, 3u);
            Image op = c.bits == 1 ? make_bits(c.ow, c.oh, [](int x, int y) { return (x + 2 * y) % 3 == 0; })
                                   : random_image(c.ow, c.oh, c.samples, 5u);
            if (c.bits == 1) {
                for (auto& row : op.rows) {
                    row.back() |=
                        static_cast<uint8_t>(c.ow % 8 ? 0xFF >> (c.ow % 8) : 0); // junk after the width
                }
            }
            RstRoot* node = combine(kind, source_of(base), source_of(op), c.x, c.y);
            ASSERT_NE(node, nullptr);
            expect_reference(kind, drain(node), base, op, static_cast<int>(c.x), static_cast<int>(c.y));
        }
    }
}

TEST(RstPixelBinaryOperation, WorkedPasteAndSameSizeForms) {
    // Operand 101 at x = 6 into a zero base of width 16: bytes 0x02, 0x80.
    const Image base = make_bits(16, 1, [](int, int) { return 0; });
    const Image op = make_bits(3, 1, [](int x, int) { return x != 1; });
    const Image pasted = drain(RstPaste::create({source_of(base), source_of(op)}, 6, 0));
    EXPECT_EQ(pasted.rows[0], (std::vector<uint8_t>{0x02, 0x80}));
    // The variant the family chooses does the same by its own factory.
    EXPECT_EQ(drain(RstPaste1xoffnon8::create({source_of(base), source_of(op)}, 6, 0)).rows[0],
              (std::vector<uint8_t>{0x02, 0x80}));

    const Image a = make_image(2, 1, 1, [](int x, int, int) { return x == 0 ? 10 : 20; });
    const Image b = make_image(2, 1, 1, [](int x, int, int) { return x == 0 ? 20 : 10; });
    EXPECT_EQ(drain(RstPixelSubSameSize::create({source_of(a), source_of(b)})).rows[0],
              (std::vector<uint8_t>{0, 10}));
    EXPECT_EQ(drain(RstPixelDiffSameSize::create({source_of(a), source_of(b)})).rows[0],
              (std::vector<uint8_t>{10, 10}));

    // A whole-size paste at (0, 0) answers the operand itself.
    auto* whole = source_of(b);
    RstRoot* result = RstPaste::create({source_of(a), whole}, 0, 0);
    EXPECT_EQ(result, whole);
    result->release();
}

TEST(RstPixelBinaryOperation, SkipOnlyAdvancesTheOperandOverItsOwnRows) {
    const Image base = random_image(6, 10, 1, 1);
    const Image op = make_image(2, 4, 1, [](int, int y, int) { return static_cast<uint8_t>(100 + y); });
    auto* operand = source_of(op);
    RstRoot* node = RstPaste::create({source_of(base), operand}, 1, 3);
    auto* reader = dynamic_cast<RstRead*>(node);
    ASSERT_EQ(reader->skip(5), 5); // rows 0..4; operand rows 0 and 1 lie in them
    EXPECT_EQ(operand->position(), 2u);
    std::vector<uint8_t> line(6);
    ASSERT_EQ(reader->read(line.data()), 6);
    EXPECT_EQ(line[1], 102); // row 5 shows operand row 2
    node->release();
}

TEST(RstPixelBinaryOperation, RefusalsNameTheFactory) {
    struct Case {
        const char* why;
        std::function<RstRoot*(Inputs&)> create;
        int32_t status;
        std::string text;
    };
    const Case cases[] = {
        {"three images",
         [](Inputs& in) {
             return RstPixelAndSameSize::create({in(source_of(random_image(2, 2, 1, 1))),
                                                 in(source_of(random_image(2, 2, 1, 1))),
                                                 in(source_of(random_image(2, 2, 1, 1)))});
         },
         -2, "RstPixelAndSameSize::create()"},
        {"different heights",
         [](Inputs& in) {
             return RstPixelOrSameSize::create(
                 {in(source_of(random_image(2, 2, 1, 1))), in(source_of(random_image(2, 3, 1, 1)))});
         },
         -3, "RstPixelOrSameSize::create()"},
        {"operand does not fit",
         [](Inputs& in) {
             return RstPixelAnd::create(
                 {in(source_of(random_image(4, 4, 1, 1))), in(source_of(random_image(3, 3, 1, 1)))}, 2, 0);
         },
         -2, "RstPixelAnd::create()"},
        {"16-bit placed operand has no kernel",
         [](Inputs& in) {
             RstHeader h = rsttest::make_header(4, 2, 16, 1);
             RstHeader o = rsttest::make_header(2, 2, 16, 1);
             return RstPixelOr::create(
                 {in(new rsttest::FakeLineSource(h, {std::vector<uint8_t>(8), std::vector<uint8_t>(8)})),
                  in(new rsttest::FakeLineSource(o, {std::vector<uint8_t>(4), std::vector<uint8_t>(4)}))},
                 1, 0);
         },
         -2, "RstPixelOr::create()"},
        {"run-length operand of another size is never read as bytes",
         [](Inputs& in) {
             RstHeader h = rsttest::make_header(16, 1, 1, 1, RstHeader::CODING_RLE_BILEVEL);
             RstHeader o = rsttest::make_header(8, 1, 1, 1, RstHeader::CODING_RLE_BILEVEL);
             const std::vector<uint8_t> empty(8, 0xFF);
             return RstPaste::create(
                 {in(new rsttest::FakeLineSource(h, {empty})), in(new rsttest::FakeLineSource(o, {empty}))},
                 8, 0);
         },
         -3, "RstPaste::create()"},
        {"byte-boundary variant given an x off the boundary",
         [](Inputs& in) {
             return RstPixelAnd1xoff8::create({in(source_of(make_bits(16, 1, [](int, int) { return 1; }))),
                                               in(source_of(make_bits(4, 1, [](int, int) { return 0; })))},
                                              3, 0);
         },
         -2, "RstPixelAnd1xoff8::create()"},
        {"unaligned variant given an x on a byte boundary",
         [](Inputs& in) {
             return RstPaste1xoffnon8::create({in(source_of(make_bits(16, 1, [](int, int) { return 1; }))),
                                               in(source_of(make_bits(4, 1, [](int, int) { return 0; })))},
                                              8, 0);
         },
         -2, "RstPaste1xoffnon8::create()"},
        {"8-bit variant given 1-bit images",
         [](Inputs& in) {
             return RstPixelOrN::create({in(source_of(make_bits(16, 1, [](int, int) { return 1; }))),
                                         in(source_of(make_bits(4, 1, [](int, int) { return 0; })))},
                                        8, 0);
         },
         -3, "RstPixelOrN::create()"},
        {"diff of 1-bit images",
         [](Inputs& in) {
             return RstPixelDiffSameSize::create(
                 {in(source_of(make_bits(8, 1, [](int, int) { return 1; }))),
                  in(source_of(make_bits(8, 1, [](int, int) { return 0; })))});
         },
         -3, "RstPixelDiffSameSize::create()"},
        {"or at a byte boundary given an x off it",
         [](Inputs& in) {
             return RstPixelOr1xoff8::create({in(source_of(make_bits(16, 1, [](int, int) { return 1; }))),
                                              in(source_of(make_bits(4, 1, [](int, int) { return 0; })))},
                                             3, 0);
         },
         -2, "RstPixelOr1xoff8::create()"},
        {"paste at a byte boundary given an x off it",
         [](Inputs& in) {
             return RstPaste1xoff8::create({in(source_of(make_bits(16, 1, [](int, int) { return 1; }))),
                                            in(source_of(make_bits(4, 1, [](int, int) { return 0; })))},
                                           5, 0);
         },
         -2, "RstPaste1xoff8::create()"},
        {"unaligned and given an x on a byte boundary",
         [](Inputs& in) {
             return RstPixelAnd1xoffnon8::create({in(source_of(make_bits(16, 1, [](int, int) { return 1; }))),
                                                  in(source_of(make_bits(4, 1, [](int, int) { return 0; })))},
                                                 8, 0);
         },
         -2, "RstPixelAnd1xoffnon8::create()"},
        {"unaligned or given an x on a byte boundary",
         [](Inputs& in) {
             return RstPixelOr1xoffnon8::create({in(source_of(make_bits(16, 1, [](int, int) { return 1; }))),
                                                 in(source_of(make_bits(4, 1, [](int, int) { return 0; })))},
                                                0, 0);
         },
         -2, "RstPixelOr1xoffnon8::create()"},
        {"8-bit and given 1-bit images",
         [](Inputs& in) {
             return RstPixelAndN::create({in(source_of(make_bits(16, 1, [](int, int) { return 1; }))),
                                          in(source_of(make_bits(4, 1, [](int, int) { return 0; })))},
                                         8, 0);
         },
         -3, "RstPixelAndN::create()"},
        {"8-bit paste given 1-bit images",
         [](Inputs& in) {
             return RstPasteN::create({in(source_of(make_bits(16, 1, [](int, int) { return 1; }))),
                                       in(source_of(make_bits(4, 1, [](int, int) { return 0; })))},
                                      8, 0);
         },
         -3, "RstPasteN::create()"},
        {"subtracted operand does not fit",
         [](Inputs& in) {
             return RstPixelSub::create(
                 {in(source_of(random_image(4, 4, 1, 1))), in(source_of(random_image(3, 3, 1, 1)))}, 2, 0);
         },
         -2, "RstPixelSub::create()"},
        {"same-size subtraction of three images",
         [](Inputs& in) {
             return RstPixelSubSameSize::create({in(source_of(random_image(2, 2, 1, 1))),
                                                 in(source_of(random_image(2, 2, 1, 1))),
                                                 in(source_of(random_image(2, 2, 1, 1)))});
         },
         -2, "RstPixelSubSameSize::create()"},
        {"run-length and of byte images",
         [](Inputs& in) {
             return RstPixelAndSameSizeRLE1::create(
                 {in(source_of(random_image(8, 1, 1, 1))), in(source_of(random_image(8, 1, 1, 2)))});
         },
         -3, "RstPixelAndSameSizeRLE1::create()"},
        {"run-length or of byte images",
         [](Inputs& in) {
             return RstPixelOrSameSizeRLE1::create(
                 {in(source_of(random_image(8, 1, 1, 1))), in(source_of(random_image(8, 1, 1, 2)))});
         },
         -3, "RstPixelOrSameSizeRLE1::create()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto r = refusal(c.create);
        EXPECT_EQ(r.first, c.status);
        EXPECT_EQ(r.second, c.text);
    }
}

namespace {

std::vector<uint8_t> pair_line_bytes(const std::vector<RstRLERun>& runs) {
    std::vector<uint8_t> bytes((runs.size() + 1) * 8);
    if (!runs.empty()) {
        std::memcpy(bytes.data(), runs.data(), runs.size() * 8);
    }
    const RstRLERun end{-1, -1};
    std::memcpy(bytes.data() + runs.size() * 8, &end, 8);
    return bytes;
}

std::vector<RstRLERun> pairs_in(const std::vector<uint8_t>& bytes) {
    std::vector<RstRLERun> runs(bytes.size() / 8 - 1);
    if (!runs.empty()) {
        std::memcpy(runs.data(), bytes.data(), runs.size() * 8);
    }
    return runs;
}

rsttest::FakeLineSource* run_source(int width, const std::vector<RstRLERun>& runs) {
    RstHeader h = rsttest::make_header(width, 1, 1, 1, RstHeader::CODING_RLE_BILEVEL);
    return new rsttest::FakeLineSource(h, {pair_line_bytes(runs)}, RstRLELine::max_line_size(width));
}

/// Runs as (start, end) pairs, comparable by gtest.
std::vector<std::pair<int32_t, int32_t>> as_pairs(const std::vector<RstRLERun>& runs) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const RstRLERun& r : runs) {
        out.emplace_back(r.start, r.end);
    }
    return out;
}

} // namespace

TEST(RstPixelSameSizeRLE1, AndAndOrMergeRunsAndRefuseMalformedLines) {
    struct Case {
        const char* why;
        bool unite;
        std::vector<RstRLERun> a, b, want;
    };
    const Case cases[] = {
        {"and cuts to the common parts", false, {{0, 9}}, {{2, 3}, {5, 12}}, {{2, 3}, {5, 9}}},
        {"and of touching runs is empty", false, {{0, 4}}, {{5, 9}}, {}},
        {"or joins touching runs", true, {{0, 4}}, {{5, 9}}, {{0, 9}}},
        {"or with an empty line copies", true, {}, {{1, 2}, {6, 7}}, {{1, 2}, {6, 7}}},
        {"or bridges several runs", true, {{0, 1}, {6, 8}}, {{2, 5}, {12, 13}}, {{0, 8}, {12, 13}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RstRoot* a = run_source(16, c.a);
        RstRoot* b = run_source(16, c.b);
        RstRoot* node = c.unite ? RstPixelOrSameSize::create({a, b}) : RstPixelAndSameSize::create({a, b});
        ASSERT_NE(node, nullptr);
        auto* reader = dynamic_cast<RstRead*>(node);
        std::vector<uint8_t> line(static_cast<size_t>(reader->line_bytes()));
        const int n = reader->read(line.data());
        ASSERT_EQ(n, static_cast<int>(8 * (c.want.size() + 1)));
        line.resize(static_cast<size_t>(n));
        EXPECT_EQ(as_pairs(pairs_in(line)), as_pairs(c.want));
        node->release();
    }
    const std::vector<std::vector<RstRLERun>> malformed = {
        {{3, 20}},        // beyond the width
        {{5, 2}},         // end before start
        {{0, 3}, {4, 6}}, // touching runs
        {{4, 6}, {0, 1}}, // not ascending
    };
    for (const auto& bad : malformed) {
        rsttest::ReportRecorder recorder;
        RstRoot* node = RstPixelOrSameSizeRLE1::create({run_source(16, bad), run_source(16, {{0, 1}})});
        ASSERT_NE(node, nullptr);
        std::vector<uint8_t> line(256);
        EXPECT_EQ(dynamic_cast<RstRead*>(node)->read(line.data()), 0);
        ASSERT_FALSE(recorder.all().empty());
        EXPECT_EQ(recorder.all().back().status, -3);
        node->release();
    }
}

TEST(RstPixelCompare2, MarksWhereTheFirstExceedsTheSecondByMoreThanTheThreshold) {
    const Image a = make_image(4, 1, 1, [](int x, int, int) {
        return static_cast<uint8_t>(std::vector<int>{100, 60, 91, 90}[static_cast<size_t>(x)]);
    });
    const Image b = make_image(4, 1, 1, [](int x, int, int) {
        return static_cast<uint8_t>(std::vector<int>{60, 100, 60, 60}[static_cast<size_t>(x)]);
    });
    const Image out = drain(RstPixelCompare2::create(source_of(a), source_of(b), 255, 7, 30));
    EXPECT_EQ(out.rows[0], (std::vector<uint8_t>{255, 7, 255, 7})); // 31 > 30 marks, 30 does not
    EXPECT_EQ(refusal([](Inputs& in) {
                  return RstPixelCompare2::create(nullptr, in(source_of(random_image(1, 1, 1, 1))), 1, 0, 0);
              }).second,
              "RstPixelCompare2::create");
}

TEST(RstLimitValue, ClampsByTheSampleTypeAndPassesFullRanges) {
    const Image im = make_image(4, 1, 1, [](int x, int, int) {
        return static_cast<uint8_t>(std::vector<int>{0, 10, 200, 255}[static_cast<size_t>(x)]);
    });
    auto* whole = source_of(im);
    EXPECT_EQ(RstLimitValue::create(whole, -10, 300), whole);
    whole->release();
    EXPECT_EQ(drain(RstLimitValue::create(source_of(im), 10.9, 200.7)).rows[0],
              (std::vector<uint8_t>{10, 10, 200, 200}));

    // 32-bit float: negatives to 0, above 1 to 1, NaN to the lower limit.
    RstHeader fh = rsttest::make_header(4, 1, 32, 1);
    fh.sample_format = RstHeader::SAMPLE_FLOAT;
    const float in[4] = {-2.0f, 0.0f, 5.0f, std::numeric_limits<float>::quiet_NaN()};
    std::vector<uint8_t> bytes(16);
    std::memcpy(bytes.data(), in, 16);
    RstRoot* node = RstLimitValue::create(new rsttest::FakeLineSource(fh, {bytes}), 0, 1);
    const auto lines = rsttest::read_all(dynamic_cast<RstRead*>(node));
    node->release();
    float out[4];
    std::memcpy(out, lines.at(0).data(), 16);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], 1.0f);
    EXPECT_EQ(out[3], 0.0f);

    // Signed 16 bits spanning the whole range is left alone.
    RstHeader sh = rsttest::make_header(1, 1, 16, 1);
    sh.sample_format = RstHeader::SAMPLE_SIGNED;
    auto* signedSource = new rsttest::FakeLineSource(sh, {std::vector<uint8_t>(2)});
    EXPECT_EQ(RstLimitValue::create(signedSource, -40000, 40000), signedSource);
    signedSource->release();

    struct Refusal {
        const char* why;
        int bits, format;
        double lower, upper;
        int32_t status;
    };
    const Refusal refusals[] = {
        {"inverted limits", 8, 0, 5, 4, -2},
        {"1 bit", 1, 0, 0, 1, -203},
        {"24 bits", 24, 0, 0, 1, -203},
        {"8-bit floating point", 8, 2, 0, 1, -3},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.why);
        const auto got = refusal([&](Inputs& in) {
            RstHeader h = rsttest::make_header(2, 1, r.bits, 1);
            h.sample_format = r.format;
            return RstLimitValue::create(in(new rsttest::FakeLineSource(h, {std::vector<uint8_t>(8)})),
                                         r.lower, r.upper);
        });
        EXPECT_EQ(got.first, r.status);
        EXPECT_EQ(got.second, "RstLimitValue::create()");
    }
}

TEST(RstSelectPlaneMask, ForegroundWhereTheMaskIsSet) {
    for (const int maskBits : {1, 8}) {
        for (const int samples : {1, 3, 4}) {
            SCOPED_TRACE(testing::Message() << maskBits << "-bit mask, " << samples << " samples");
            const int width = 21;
            const Image mask =
                maskBits == 1 ? make_bits(width, 4,
                                          [](int x, int y) {
                                              return (x * 3 + y) % 4 == 0 || (x >= 8 && x < 16 && y == 2);
                                          })
                              : make_image(width, 4, 1, [](int x, int y, int) {
                                    return static_cast<uint8_t>((x + y) % 3 == 0 ? 7 : 0);
                                });
            const Image bg = random_image(width, 4, samples, 1u);
            const Image fg = random_image(width, 4, samples, 2u);
            RstRoot* node = RstSelectPlaneMask::create({source_of(mask), source_of(bg), source_of(fg)});
            // The node is of its mask depth's and sample count's class.
            const bool named = maskBits == 1
                                   ? (samples == 1   ? dynamic_cast<RstSelectPlane8Mask1*>(node) != nullptr
                                      : samples == 3 ? dynamic_cast<RstSelectPlane24Mask1*>(node) != nullptr
                                                     : dynamic_cast<RstSelectPlane32Mask1*>(node) != nullptr)
                                   : (samples == 1   ? dynamic_cast<RstSelectPlane8Mask8*>(node) != nullptr
                                      : samples == 3 ? dynamic_cast<RstSelectPlane24Mask8*>(node) != nullptr
                                                     : dynamic_cast<RstSelectPlane32Mask8*>(node) != nullptr);
            EXPECT_TRUE(named);
            const Image out = drain(node);
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < width; ++x) {
                    for (int c = 0; c < samples; ++c) {
                        ASSERT_EQ(out.at(x, y, c), mask.at(x, y) != 0 ? fg.at(x, y, c) : bg.at(x, y, c))
                            << x << "," << y;
                    }
                }
            }
        }
    }
    // Width 10, second mask byte 0x40: of the last two pixels only pixel 9 takes the foreground.
    Image mask = make_bits(10, 1, [](int, int) { return 0; });
    mask.rows[0][1] = 0x40;
    const Image bg = make_image(10, 1, 1, [](int, int, int) { return 1; });
    const Image fg = make_image(10, 1, 1, [](int, int, int) { return 2; });
    EXPECT_EQ(drain(RstSelectPlaneMask::create({source_of(mask), source_of(bg), source_of(fg)})).rows[0],
              (std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 1, 1, 1, 2}));

    const auto height = refusal([](Inputs& in) {
        return RstSelectPlaneMask::create({in(source_of(make_bits(4, 2, [](int, int) { return 1; }))),
                                           in(source_of(random_image(4, 3, 1, 1))),
                                           in(source_of(random_image(4, 3, 1, 1)))});
    });
    EXPECT_EQ(height.first, -3);
    EXPECT_EQ(height.second, "RstSelectPlaneMask::create()");
    const auto nibbles = refusal([](Inputs& in) {
        RstHeader h = rsttest::make_header(4, 1, 4, 1);
        return RstSelectPlaneMask::create({in(new rsttest::FakeLineSource(h, {std::vector<uint8_t>(2)})),
                                           in(source_of(random_image(4, 1, 1, 1))),
                                           in(source_of(random_image(4, 1, 1, 1)))});
    });
    EXPECT_EQ(nibbles.first, -50);
    // The level and leaf factories check under their own texts.
    struct Case {
        const char* why;
        std::function<RstRoot*(Inputs&)> create;
        int32_t status;
        std::string text;
    };
    const auto images = [](Inputs& in, int maskBits, int samples) {
        RstRoot* mask = maskBits == 1 ? source_of(make_bits(4, 1, [](int, int) { return 1; }))
                                      : source_of(random_image(4, 1, 1, 3u));
        return std::vector<RstRoot*>{in(mask), in(source_of(random_image(4, 1, samples, 1u))),
                                     in(source_of(random_image(4, 1, samples, 2u)))};
    };
    const Case cases[] = {
        {"8-bit level given a 1-bit mask",
         [&](Inputs& in) { return RstSelectPlaneMask8::create(images(in, 1, 1)); }, -3,
         "RstSelectPlaneMask8::create()"},
        {"1-bit level given two images",
         [&](Inputs& in) {
             std::vector<RstRoot*> two = images(in, 1, 1);
             two.pop_back();
             return RstSelectPlaneMask1::create(two);
         },
         -2, "RstSelectPlaneMask1()"},
        {"1-bit level given planes of 2 samples",
         [&](Inputs& in) { return RstSelectPlaneMask1::create(images(in, 1, 2)); }, -50,
         "RstSelectPlaneMask1::create()"},
        {"leaf given another sample count",
         [&](Inputs& in) { return RstSelectPlane24Mask1::create(images(in, 1, 1)); }, -3,
         "RstSelectPlane24Mask1::create()"},
        {"leaf given another mask depth",
         [&](Inputs& in) { return RstSelectPlane32Mask8::create(images(in, 1, 4)); }, -3,
         "RstSelectPlane32Mask8::create()"},
        {"8-bit level given two images",
         [&](Inputs& in) {
             std::vector<RstRoot*> two = images(in, 8, 1);
             two.pop_back();
             return RstSelectPlaneMask8::create(two);
         },
         -2, "RstSelectPlaneMask8()"},
        {"one-sample leaf under an 8-bit mask given a 1-bit mask",
         [&](Inputs& in) { return RstSelectPlane8Mask8::create(images(in, 1, 1)); }, -3,
         "RstSelectPlane8Mask8::create()"},
        {"three-sample leaf under an 8-bit mask given one sample",
         [&](Inputs& in) { return RstSelectPlane24Mask8::create(images(in, 8, 1)); }, -3,
         "RstSelectPlane24Mask8::create()"},
        {"one-sample leaf under a 1-bit mask given three samples",
         [&](Inputs& in) { return RstSelectPlane8Mask1::create(images(in, 1, 3)); }, -3,
         "RstSelectPlane8Mask1::create()"},
        {"four-sample leaf under a 1-bit mask given three samples",
         [&](Inputs& in) { return RstSelectPlane32Mask1::create(images(in, 1, 3)); }, -3,
         "RstSelectPlane32Mask1::create()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto r = refusal(c.create);
        EXPECT_EQ(r.first, c.status);
        EXPECT_EQ(r.second, c.text);
    }
}
