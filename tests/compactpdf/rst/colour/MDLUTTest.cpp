// Multi-dimensional lookup tables and the MD-LUT that stands in for the exact Lab to RGB chain.

#include "compactpdf/rst/colour/CtMDLUTLinear.h"
#include "compactpdf/rst/colour/MDLUTLinearStage.h"
#include "compactpdf/rst/colour/RstColorAttributes.h"
#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstLABColorType.h"
#include "compactpdf/rst/colour/RstTransformColorByMDLUT.h"
#include "compactpdf/rst/colour/RstTransformColorITULABToSRGB.h"
#include "compactpdf/rst/colour/RstTransformColorMDLUTLinear.h"
#include "tests/compactpdf/rst/colour/ColourTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace colourtest;

namespace {
using U8 = UIntNBit<8>;

// A 3-input table of G points holding outputs (a x, b y, c z) of the grid values, plus a 4th output mixing
// all three: linear in the inputs, so interpolation must reproduce it.
std::vector<uint8_t> linear_table(uint32_t g) {
    // Entries are laid out with the first input varying fastest, so grid point (i, j, k) starts at
    // byte (i + j g + k g g) x 4. With g = 3 the grid values are 0, 127.5 and 255, and the first
    // output stores them as 0, 128 and 255. This rounding is one reason why the interpolated
    // results are compared with a tolerance of 1.
    std::vector<uint8_t> t;
    for (uint32_t k = 0; k < g; ++k) {
        for (uint32_t j = 0; j < g; ++j) {
            for (uint32_t i = 0; i < g; ++i) {
                const double x = 255.0 * i / (g - 1);
                const double y = 255.0 * j / (g - 1);
                const double z = 255.0 * k / (g - 1);
                t.insert(t.end(),
                         {static_cast<uint8_t>(x + 0.5), static_cast<uint8_t>(y * 0.5 + 0.5),
                          static_cast<uint8_t>(255 - z + 0.5), static_cast<uint8_t>((x + y + z) / 3 + 0.5)});
            }
        }
    }
    return t;
}

// Builds an 8-bit transformer with three inputs and four outputs. The table must therefore hold g
// x g x g x 4 bytes with the first input fastest, as linear_table lays it out.
std::unique_ptr<ColorTransformer> lut3(uint32_t g, const std::vector<uint8_t>& table) {
    return std::unique_ptr<ColorTransformer>(RstTransformColorMDLUTLinear::create_mdlut_transformer(
        RstColorAttributes(8, 3, 0), 4, g, table.data()));
}
} // namespace

TEST(CtMDLUTLinear, ReproducesALinearFunction) {
    const auto table = linear_table(17);
    const auto t = lut3(17, table);
    ASSERT_NE(t, nullptr);
    std::vector<uint8_t> in;
    // The second input falls as the first rises, and the third wraps round (v = 39 gives 273 - 256
    // = 17). The order of the three fractions within a cell thus changes from pixel to pixel,
    // which takes the interpolation through different tetrahedra.
    for (int v = 0; v < 256; v += 3) {
        in.insert(in.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(255 - v),
                             static_cast<uint8_t>((v * 7) % 256)});
    }
    const auto out = run<uint8_t>(*t, in);
    // Three bytes go in and four come out per pixel, hence the different strides of in and out.
    for (size_t p = 0; p < in.size() / 3; ++p) {
        SCOPED_TRACE(p);
        const double x = in[3 * p];
        const double y = in[3 * p + 1];
        const double z = in[3 * p + 2];
        EXPECT_NEAR(out[4 * p], x, 1);
        EXPECT_NEAR(out[4 * p + 1], y * 0.5, 1);
        EXPECT_NEAR(out[4 * p + 2], 255 - z, 1);
        EXPECT_NEAR(out[4 * p + 3], (x + y + z) / 3, 1);
    }
}

TEST(CtMDLUTLinear, GridPointsAndTheTopTakeEntriesUnchanged) {
    // An arbitrary table: grid values must come back exactly, the top value from the last entry.
    std::vector<uint8_t> table(5 * 5 * 5 * 4);
    for (size_t i = 0; i < table.size(); ++i) {
        // Neighbouring bytes differ, starting 11, 48, 85, 122, so an entry read from a shifted
        // position would show up in the comparison.
        table[i] = static_cast<uint8_t>((i * 37 + 11) % 251);
    }
    const auto t = lut3(5, table);
    // Grid values of 5 points: 0, 63.75, 127.5, 191.25, 255; 255 is the only interior one that is whole.
    const auto out = run<uint8_t>(*t, std::vector<uint8_t>{0, 0, 0, 255, 255, 255, 255, 0, 0});
    EXPECT_EQ((std::vector<uint8_t>(out.begin(), out.begin() + 4)),
              (std::vector<uint8_t>(table.begin(), table.begin() + 4)));
    // Grid point (4, 4, 4) is entry 124, which starts at byte 496 and is the last of the 500
    // bytes. An interpolation that fetched the next point even at the top value would run past the
    // table here.
    const size_t last = (4 + 4 * 5 + 4 * 25) * 4;
    EXPECT_EQ((std::vector<uint8_t>(out.begin() + 4, out.begin() + 8)),
              (std::vector<uint8_t>(table.begin() + last, table.begin() + last + 4)));
    // Pixel (255, 0, 0) is grid point (4, 0, 0). The first input is the fastest axis, so this is
    // entry 4; with the axes the other way round it would be entry 100.
    const size_t corner = 4 * 4;
    EXPECT_EQ((std::vector<uint8_t>(out.begin() + 8, out.begin() + 12)),
              (std::vector<uint8_t>(table.begin() + corner, table.begin() + corner + 4)));
}

TEST(CtMDLUTLinear, TetrahedralWeights) {
    // Two points per axis, one output equal to 0 everywhere but 255 at the far corner (1, 1, 1): the
    // simplex walk weights that corner by the smallest fraction.
    std::vector<uint8_t> table(8, 0);
    // The far corner is entry 1 + 2 + 4 = 7 in either axis order, so this test doesn't depend on
    // the table's layout.
    table[7] = 255;
    const auto t = std::unique_ptr<ColorTransformer>(RstTransformColorMDLUTLinear::create_mdlut_transformer(
        RstColorAttributes(8, 3, 0), 1, 2, table.data()));
    // For (200, 100, 50) the walk goes from the origin along the largest fraction first, with
    // weights 55, 100, 50 and 50 out of 255. The last weight belongs to the far corner, so the
    // result is 50. Trilinear weights would give 200 x 100 x 50 / 255^2, about 15, so this tells
    // the two methods apart.
    EXPECT_EQ(run<uint8_t>(*t, std::vector<uint8_t>{200, 100, 50, 255, 255, 10}),
              (std::vector<uint8_t>{50, 10}));
}

TEST(CtMDLUTLinear, ClonesShareTheTableAndHaveNoInverse) {
    const auto table = linear_table(9);
    auto original = lut3(9, table);
    std::unique_ptr<ColorTransformer> copy(original->clone());
    auto* typed = dynamic_cast<CtMDLUT<U8, U8>*>(copy.get());
    ASSERT_NE(typed, nullptr);
    // The clone refers to the same table as the original, which counts two holders.
    EXPECT_EQ(typed->table_shares(), 2);
    const std::vector<uint8_t> px{10, 20, 30};
    // Taken before the original is destroyed, so that the clone can be held to it afterwards.
    const auto expected = run<uint8_t>(*original, px);
    // Destroying the original must drop just its own share; the clone still needs the table for
    // the run below.
    original.reset();
    EXPECT_EQ(typed->table_shares(), 1);
    EXPECT_EQ(run<uint8_t>(*copy, px), expected);
    // Failure is reported in the result itself, as a null transformer with a status, so callers
    // have to test the pointer before using it.
    const InverseResult r = copy->inverse();
    EXPECT_EQ(r.transformer, nullptr);
    EXPECT_EQ(r.status, 2);
}

TEST(RstTransformColorMDLUTLinear, AxisOrdersAndOneChannelTables) {
    const auto fastest = linear_table(3);
    // Reversing the axes moves entry i + 3j + 9k to k + 3j + 9i, so grid point (1, 0, 0) goes from
    // entry 1 to entry 9. The four outputs within an entry keep their order. The caller owns the
    // returned array and must free it with delete[].
    std::unique_ptr<uint8_t[]> slowest(
        RstTransformColorMDLUTLinear::reverse_table_axes(8, 4, 3, 3, fastest.data()));
    ASSERT_NE(slowest, nullptr);
    std::unique_ptr<uint8_t[]> back(
        RstTransformColorMDLUTLinear::reverse_table_axes(8, 4, 3, 3, slowest.get()));
    EXPECT_EQ((std::vector<uint8_t>(back.get(), back.get() + fastest.size())), fastest) << "its own inverse";
    // The two layouts must really differ, or the comparison of both routes below would pass even
    // if create ignored its axis flag.
    EXPECT_NE((std::vector<uint8_t>(slowest.get(), slowest.get() + fastest.size())), fastest);

    // The same pixels through both orders give the same lines.
    const std::vector<uint8_t> px{0, 128, 255, 90, 10, 200};
    std::vector<std::vector<uint8_t>> lines[2];
    // The last argument of create tells it that the first input is the slowest axis. It has to
    // match the table passed: slowest goes with true, fastest with false.
    for (int slow = 0; slow < 2; ++slow) {
        auto* src = new LineSource(header_of(2, 1, 8, 3, RstColorType::rgb()), {px});
        auto* node = dynamic_cast<RstRead*>(RstTransformColorMDLUTLinear::create(
            src, 4, 3, slow ? static_cast<const void*>(slowest.get()) : fastest.data(), RstColorType::cmyk(),
            slow == 1));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(RstHeader(node).samples_per_pixel, 4);
        EXPECT_EQ(RstHeader(node).color_type, RstColorType::cmyk());
        lines[slow] = read_all(node);
        node->release();
    }
    EXPECT_EQ(lines[0], lines[1]);

    // A one-channel 16-bit curve of 3 points: 0 -> 0, 32767.5 -> 1000, 65535 -> 65535.
    const uint16_t curve[3] = {0, 1000, 65535};
    // The middle point lies at 32767.5, so 16384 is half way up the first segment and gives 16384
    // / 32767.5 x 1000 = 500. The input 65535 must take the last entry without reading a fourth.
    // With a single axis, the axis flag makes no difference.
    auto* gray = new LineSource(header_of(3, 1, 16, 1), {words({0, 65535, 16384})});
    auto* node =
        dynamic_cast<RstRead*>(RstTransformColorMDLUTLinear::create(gray, 1, 3, curve, nullptr, true));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(as_words(read_all(node).at(0)), (std::vector<uint16_t>{0, 65535, 500}));
    node->release();
}

TEST(RstTransformColorMDLUTLinear, Refusals) {
    const auto table = linear_table(3);
    struct Case {
        const char* why;
        RstHeader header;
        unsigned int outputs;
        unsigned int grid;
        int32_t status;
    };
    const Case cases[] = {
        {"no outputs", header_of(1, 1, 8, 3), 0, 3, INVALID_PARAM},
        {"one grid point", header_of(1, 1, 8, 3), 4, 1, INVALID_PARAM},
        {"1-bit samples", header_of(8, 1, 1, 3), 4, 3, INVALID_DATA},
        {"two channels have no table form", header_of(1, 1, 8, 2), 4, 3, NOT_ENOUGH_MEMORY},
        {"12-bit samples", header_of(1, 1, 12, 1), 4, 3, NOT_IMPLEMENTED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Has to exist before create runs in order to catch the report that is compared below.
        Reports reports;
        auto* src = new LineSource(c.header, {std::vector<uint8_t>(6)});
        EXPECT_EQ(raised([&] {
                      RstTransformColorMDLUTLinear::create(src, c.outputs, c.grid, table.data(), nullptr,
                                                           true);
                  }),
                  c.status);
        // The report names the outer create for each kind of refusal, whatever status goes with
        // it.
        EXPECT_EQ(reports.last().text, "RstTransformColorMDLUTLinear::create()");
        // The refused source was not taken over, so the test still has to release it.
        src->release();
    }
}

TEST(RstTransformColorByMDLUT, GridValuesGiveTheExactChainsOutput) {
    // Lab codes on the 17-point grid (multiples of 16 and 255) and one between grid points.
    const std::vector<uint8_t> lab{0, 128, 96, 255, 128, 96, 128, 112, 80, 240, 255, 0, 130, 120, 100};
    using ByMDLUT = RstTransformColorByMDLUT<RstTransformColorITULABToSRGB, RstTransformColorMDLUTLinear>;
    // Carries the same range, white point and output type as the exact node below; the two results
    // can be compared only because of that.
    const RstITULABToSRGBParam param{*RstITULABRange::default_range(), RstXYZ::d50(), RstColorType::rgb()};
    auto* src = new LineSource(header_of(5, 1, 8, 3, RstLABColorType::itu_instance()), {lab});
    auto* node = dynamic_cast<RstRead*>(ByMDLUT::create(src, &param, 17));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(RstHeader(node).color_type, RstColorType::rgb());
    const auto approx = read_all(node).at(0);
    node->release();

    auto* src2 = new LineSource(header_of(5, 1, 8, 3, RstLABColorType::itu_instance()), {lab});
    auto* exactNode = dynamic_cast<RstRead*>(RstTransformColorITULABToSRGB::create(
        src2, RstITULABRange::default_range(), &RstXYZ::d50(), RstColorType::rgb()));
    ASSERT_NE(exactNode, nullptr);
    const auto exact = read_all(exactNode).at(0);
    exactNode->release();
    ASSERT_EQ(approx.size(), exact.size());
    // The first 12 bytes are the four pixels on grid points. There no interpolation takes place,
    // so the table has to return exactly what the exact chain computed for that entry.
    EXPECT_EQ((std::vector<uint8_t>(approx.begin(), approx.begin() + 12)),
              (std::vector<uint8_t>(exact.begin(), exact.begin() + 12)));
    // Pixel (130, 120, 100) lies inside a cell on all three axes: between 128 and 144, 112 and
    // 128, 96 and 112. The Lab to RGB curve is bent within a cell, so a small deviation is
    // expected.
    for (size_t i = 12; i < 15; ++i) {
        EXPECT_NEAR(approx[i], exact[i], 3) << "between grid points the table interpolates";
    }

    Reports reports;
    auto* gray = new LineSource(header_of(5, 1, 8, 1, RstLABColorType::itu_instance()), {lab});
    EXPECT_EQ(raised([&] { ByMDLUT::create(gray, &param, 17); }), NOT_IMPLEMENTED);
    // The same gray source is refused with another status here, which shows that the grid size is
    // checked before the channel count. The source also has to outlive both refusals, as it is
    // released once, afterwards.
    EXPECT_EQ(raised([&] { ByMDLUT::create(gray, &param, 1); }), INVALID_PARAM);
    gray->release();
}

namespace {
// An upstream stage serving fixed 8-bit lines of a given pixel layout.
struct FixedUpstream : VantleStage {
    std::vector<std::vector<uint8_t>> lines;
    // Index of the line that read serves next; it just moves forward, so an upstream can be read
    // through once.
    size_t next = 0;
    int32_t width = 0;
    // Bits of a whole pixel, not of a sample: 24 for three 8-bit channels.
    int32_t pixelBits = 0;
    // Flag owned by the test and set on release, so that the test can see the stage being freed
    // without touching freed memory. It may be null.
    bool* freed = nullptr;

    // The callbacks are static because a stage holds plain function pointers; each gets the stage
    // as its first argument and casts it back to the derived type. They return 1 for success.
    static int32_t info(VantleStage* s, void* out) {
        auto* u = static_cast<FixedUpstream*>(s);
        auto* d = static_cast<VantleImageInfo*>(out);
        d->width = u->width;
        d->height = static_cast<int32_t>(u->lines.size());
        // The pixel size goes into the upper 16 bits and the colour format into the lower ones: 24
        // bits per pixel gives 0x00180000 before the format is added.
        d->pixel_type = (u->pixelBits << 16) | VANTLE_ITULAB;
        return 1;
    }
    // Copies the next line and steps on, or returns 0 and leaves the buffer alone once the lines
    // are used up. It copies as many bytes as the line has, so the caller's buffer must be at
    // least that long.
    static int32_t read(VantleStage* s, void* line) {
        auto* u = static_cast<FixedUpstream*>(s);
        if (u->next >= u->lines.size()) {
            return 0;
        }
        const auto& l = u->lines[u->next++];
        std::memcpy(line, l.data(), l.size());
        return 1;
    }
    static int32_t release(VantleStage* s) {
        auto* u = static_cast<FixedUpstream*>(s);
        if (u->freed != nullptr) {
            *u->freed = true;
        }
        // The stage frees itself, so no pointer to it may be used after callback3. The flag is set
        // first because it is reached through the object.
        delete u;
        return 1;
    }
    // Builds an upstream on the heap, which it must be because release deletes it. Whoever gets
    // the pointer has to end it through callback3.
    static FixedUpstream* make(int32_t width, int32_t pixelBits, std::vector<std::vector<uint8_t>> lines,
                               bool* freed) {
        auto* u = new FixedUpstream();
        // A status of 1 marks a usable stage, the same value the test below expects of a stage
        // that was built successfully.
        u->status = 1;
        u->callback1 = &info;
        u->callback2 = &read;
        u->callback3 = &release;
        u->width = width;
        u->pixelBits = pixelBits;
        u->lines = std::move(lines);
        u->freed = freed;
        return u;
    }
};
} // namespace

TEST(MDLUTLinearStage, TwoPointGridReachesTheUpperEntryOnlyAtTheTop) {
    // G = 2, 3 inputs, 3 outputs, first-slowest: entry (c0 2 + c1) 2 + c2; outputs = 100 c0 + 10 c1 + c2.
    std::vector<uint8_t> table;
    // The last input varies fastest here, the reverse of linear_table. Each output follows one
    // input alone, from 0 to 200, so mixed-up axes would show as swapped outputs.
    for (int c0 = 0; c0 < 2; ++c0) {
        for (int c1 = 0; c1 < 2; ++c1) {
            for (int c2 = 0; c2 < 2; ++c2) {
                table.insert(table.end(), {static_cast<uint8_t>(200 * c0), static_cast<uint8_t>(200 * c1),
                                           static_cast<uint8_t>(200 * c2)});
            }
        }
    }
    MDLUTLinearStageArgs args;
    args.bits = 8;
    args.inputs = 3;
    args.outputs = 3;
    args.gridPoints = 2;
    args.table = table.data();
    bool freed = false;
    // The upstream is handed over in the call itself; from here on the test can watch it just
    // through freed.
    VantleStage* stage = rstCreateMDLUTLinear(
        FixedUpstream::make(3, 24, {{255, 0, 254, 0, 0, 0, 128, 255, 51}}, &freed), &args, VANTLE_RGB);
    ASSERT_EQ(stage->status, 1);
    VantleImageInfo d{};
    EXPECT_EQ(stage->callback1(stage, &d), 1);
    // The upper half 0x18 is 24 bits per pixel, that is three outputs of 8 bits.
    EXPECT_EQ(d.pixel_type, 0x00180008);
    // Filled with a value that none of the expected outputs has, so a byte the stage failed to
    // write would be noticed.
    std::vector<uint8_t> out(9, 0xEE);
    EXPECT_EQ(stage->callback2(stage, out.data()), 1);
    // 254 / 255 x 200 = 199.2 truncated; 128 / 255 x 200 = 100.4; 51 / 255 x 200 = 40.
    EXPECT_EQ(out, (std::vector<uint8_t>{200, 0, 199, 0, 0, 0, 100, 200, 40}));
    EXPECT_EQ(stage->callback2(stage, out.data()), 0) << "no further upstream line";
    EXPECT_EQ(stage->callback3(stage), 1);
    EXPECT_TRUE(freed) << "the upstream goes with the stage";
}

TEST(MDLUTLinearStage, RefusedConstructionsGiveTheStatusStage) {
    // Sized for four outputs, more than any case asks for.
    std::vector<uint8_t> table(5 * 5 * 5 * 4, 0);
    struct Case {
        const char* why;
        uint8_t inputs;
        uint8_t outputs;
        int32_t pixelBits;
        int32_t status;
    };
    // Three 8-bit inputs need 24-bit pixels, so both 32 and 1 contradict the arguments. The first
    // case has the right pixel size and fails on its output count.
    const Case cases[] = {
        {"two outputs", 3, 2, 24, INVALID_PARAM},
        {"pixels of another size than the inputs", 3, 3, 32, INVALID_ATTRIBUTE},
        {"1-bit pixels", 3, 3, 1, INVALID_ATTRIBUTE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        MDLUTLinearStageArgs args;
        args.bits = 8;
        args.inputs = c.inputs;
        args.outputs = c.outputs;
        args.gridPoints = 5;
        args.table = table.data();
        bool freed = false;
        VantleStage* stage =
            rstCreateMDLUTLinear(FixedUpstream::make(1, c.pixelBits, {{1, 2, 3}}, &freed), &args, VANTLE_RGB);
        // A refusal doesn't give a null pointer but a stage that carries the error, so callers
        // can't detect failure by testing for null.
        ASSERT_NE(stage, nullptr);
        EXPECT_TRUE(freed) << "a failed construction frees the upstream at once";
        std::vector<uint8_t> out(4);
        // The error comes out when the first line is asked for: callback2 returns the refusal's
        // status in place of 1 or 0.
        EXPECT_EQ(stage->callback2(stage, out.data()), c.status);
        // The status stage is an object of its own and has to be released like a working one,
        // although the upstream is already gone.
        stage->callback3(stage);
    }
}

TEST(RstTransformColorMDLUTLinear, RoutesAndResetOfTheStageNode) {
    // 17 points: the integer stage; 16 points: the double-precision transformer.
    const auto table17 = linear_table(17);
    auto* src = new LineSource(header_of(2, 2, 8, 3, RstColorType::rgb()),
                               {{0, 16, 255, 1, 2, 3}, {9, 9, 9, 8, 8, 8}});
    auto* node = dynamic_cast<RstRead*>(
        RstTransformColorMDLUTLinear::create(src, 4, 17, table17.data(), nullptr, false));
    ASSERT_NE(node, nullptr);
    // The stage node is no RstTransformColor, so a null cast tells the two routes apart.
    EXPECT_EQ(dynamic_cast<RstTransformColor*>(node), nullptr) << "the stage route";
    const RstHeader h(node);
    EXPECT_EQ(h.samples_per_pixel, 4);
    // With a null colour type the node keeps that of its source, even though the number of samples
    // goes from three to four.
    EXPECT_EQ(h.color_type, RstColorType::rgb());
    const auto first = read_all(node);
    ASSERT_EQ(first.size(), 2u);
    // Grid values come back as the table's entries: (0, 16, 255) is grid point (0, 1, 16).
    const size_t e = (0 + 1 * 17 + 16 * 289) * 4;
    EXPECT_EQ((std::vector<uint8_t>(first[0].begin(), first[0].begin() + 4)),
              (std::vector<uint8_t>(table17.begin() + e, table17.begin() + e + 4)));
    // Both lines have been used up by now, so reset has to take the source back to its start as
    // well; otherwise the second reading would come out empty.
    node->reset();
    EXPECT_EQ(read_all(node), first) << "reset starts again at the first line";
    node->release();

    // A source whose lines are longer than its pixels: only the pixels reach the stage's line.
    auto* padded =
        new LineSource(header_of(1, 1, 8, 3, RstColorType::rgb()), {std::vector<uint8_t>(64, 16)}, 64);
    auto* paddedNode = dynamic_cast<RstRead*>(
        RstTransformColorMDLUTLinear::create(padded, 4, 17, table17.data(), nullptr, false));
    ASSERT_NE(paddedNode, nullptr);
    // The value 16 is grid point 1 on each axis, giving entry 1 + 17 + 289 = 307. The comparison
    // also fixes the output line at four bytes, with no padding passed on.
    const size_t e16 = (1 + 1 * 17 + 1 * 289) * 4;
    EXPECT_EQ(read_all(paddedNode).at(0),
              (std::vector<uint8_t>(table17.begin() + e16, table17.begin() + e16 + 4)));
    paddedNode->release();

    // Sixteen points make 15 cells, which is no power of two, whereas 17 points make 16. The cells
    // then don't fall on whole values as the integer stage needs, so create takes the other route.
    const auto table16 = linear_table(16);
    auto* src16 = new LineSource(header_of(1, 1, 8, 3, RstColorType::rgb()), {{0, 16, 255}});
    auto* viaTransformer = dynamic_cast<RstTransformColor*>(
        RstTransformColorMDLUTLinear::create(src16, 4, 16, table16.data(), nullptr, false));
    ASSERT_NE(viaTransformer, nullptr) << "16 points is no 2^k + 1 grid";
    viaTransformer->release();
}

TEST(MDLUTLinearStage, SixteenBitFourInputsOnTwoPointGrid) {
    // Output = c0 + c1 + c2 + c3 (in thousands) at the 16 corners, first-slowest; the cell widths are 65535
    // each, so the weights reach 65535^4 and the sums need more than 64 bits.
    std::vector<uint16_t> table;
    for (int c0 = 0; c0 < 2; ++c0) {
        for (int c1 = 0; c1 < 2; ++c1) {
            for (int c2 = 0; c2 < 2; ++c2) {
                for (int c3 = 0; c3 < 2; ++c3) {
                    // The largest sum is 4 x 16000 = 64000, which still fits 16 bits. The second
                    // output runs against the first, and the constant 7 comes back unchanged only
                    // if the weights add up to exactly the divisor, because the result is
                    // truncated.
                    const auto v = static_cast<uint16_t>(16000 * (c0 + c1 + c2 + c3));
                    table.insert(table.end(), {v, static_cast<uint16_t>(65535 - v), 7});
                }
            }
        }
    }
    // The first pixel is at the top on all four axes and must take the last entry as it stands.
    // The second mixes a zero, a top value and two values in between, so both ends of an axis and
    // the interpolation meet in one pixel.
    auto* src = new LineSource(header_of(2, 1, 16, 4, RstColorType::cmyk()),
                               {words({65535, 65535, 65535, 65535, 32768, 0, 65535, 16384})});
    auto* node = dynamic_cast<RstRead*>(
        RstTransformColorMDLUTLinear::create(src, 3, 2, table.data(), RstColorType::rgb(), true));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(RstHeader(node).bits_per_sample, 16);
    const auto out = as_words(read_all(node).at(0));
    // (32768 + 65535 + 16384) / 65535 x 16000 = 28000.2 and 65535 minus it = 37534.8, both truncated.
    EXPECT_EQ(out, (std::vector<uint16_t>{64000, 1535, 7, 28000, 37534, 7}));
    node->release();
}
