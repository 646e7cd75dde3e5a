#include "scandesk/Common/YccTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "scandesk/Common/ComMem.h"
#include "scandesk/Image/CmykToneConverter.h"
#include "scandesk/Image/InverseMap.h"
#include "scandesk/Image/Palette.h"

namespace {

class TablesHeld {
public:
    TablesHeld() { EXPECT_EQ(YccTables_Acquire(), 1); }
    ~TablesHeld() { YccTables_Release(); }
};

TEST(YccTablesTest, GreyOfKnownColours) {
    TablesHeld held;
    const YccTableSet* t = YccTables_Get();
    ASSERT_NE(t, nullptr);
    struct Case {
        const char* why;
        uint8_t r, g, b;
        uint8_t grey;
    };
    const Case cases[] = {
        {"white", 255, 255, 255, 255}, {"black", 0, 0, 0, 0},
        {"red", 255, 0, 0, 76},        {"green", 0, 255, 0, 150},
        {"blue", 0, 0, 255, 29},       {"mid grey keeps its value", 128, 128, 128, 128},
        {"grey 1", 1, 1, 1, 1},        {"mixed", 200, 100, 50, 124},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(YccTables_Grey(t, c.r, c.g, c.b), c.grey);
        EXPECT_EQ(c.grey, (19595 * c.r + 38470 * c.g + 7471 * c.b + 32768) >> 16);
    }
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(YccTables_Grey(t, v, v, v), v) << "grey colours keep their value";
}

TEST(YccTablesTest, ReferenceCountKeepsTablesUntilLastRelease) {
    ASSERT_EQ(YccTables_Get(), nullptr);
    YccTables_Acquire();
    YccTables_Acquire();
    YccTables_Release();
    EXPECT_NE(YccTables_Get(), nullptr);
    YccTables_Release();
    EXPECT_EQ(YccTables_Get(), nullptr);
}

TEST(YccTablesTest, BandConversionsMatchTheJfifFormulas) {
    TablesHeld held;
    std::vector<uint8_t> r = {255, 0, 0, 128, 10}, g = {0, 255, 0, 128, 200}, b = {0, 0, 255, 128, 90};
    const std::vector<uint8_t> r0 = r, g0 = g, b0 = b;
    YccTables_RgbToYcc(r.data(), g.data(), b.data(), 5);
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const double y = 0.299 * r0[i] + 0.587 * g0[i] + 0.114 * b0[i];
        const double cb = -0.168736 * r0[i] - 0.331264 * g0[i] + 0.5 * b0[i] + 128;
        const double cr = 0.5 * r0[i] - 0.418688 * g0[i] - 0.081312 * b0[i] + 128;
        // Rounded to the nearest level: a truncated chrominance is half a level low on average.
        EXPECT_NEAR(r[i], y, 0.51);
        EXPECT_NEAR(g[i], std::min(cb, 255.0), 0.51);
        EXPECT_NEAR(b[i], std::min(cr, 255.0), 0.51);
    }
    YccTables_YccToRgb(r.data(), g.data(), b.data(), 5);
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(r[i], r0[i], 2);
        EXPECT_NEAR(g[i], g0[i], 2);
        EXPECT_NEAR(b[i], b0[i], 2);
    }
}

TEST(YccTablesTest, InvertedPlanesAndGreyHelpers) {
    TablesHeld held;
    uint8_t c[1] = {0}, m[1] = {255}, y[1] = {255}; // inverted samples of pure red
    YccTables_CmykToYcck(c, m, y, 1);
    EXPECT_EQ(c[0], 76) << "Y of red";
    YccTables_YcckToCmyk(c, m, y, 1);
    EXPECT_NEAR(c[0], 0, 2);
    EXPECT_NEAR(m[0], 255, 2);
    const uint8_t row[6] = {255, 0, 0, 0, 0, 255};
    uint8_t grey[2];
    YccTables_GreyOfRow(row, 2, 3, 1, grey);
    EXPECT_EQ(grey[0], 76);
    EXPECT_EQ(grey[1], 29);
    uint8_t p2[2], p3[2];
    YccTables_GreyToPlanes(grey, p2, p3, 2);
    EXPECT_EQ(p3[1], 29);
}

TEST(InverseMapTest, NearestEntryAndTiesGoToTheEarlierEntry) {
    PaletteRecord* palette = Palette_Create(3);
    const uint8_t colors[3][3] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}};
    for (int i = 0; i < 3; ++i)
        std::memcpy(Palette_Entry(palette, i), colors[i], 3);
    uint8_t* map = InverseMap_Build(palette);
    EXPECT_EQ(ComMem_Size(map), 4096u);
    EXPECT_EQ(map[InverseMap_Cell(10, 10, 10)], 0);
    EXPECT_EQ(map[InverseMap_Cell(250, 240, 250)], 1);
    EXPECT_EQ(map[InverseMap_Cell(200, 30, 20)], 2);
    ComMem_Free(map);

    // Two entries equally distant from every cell centre on the red axis: (8 - 4)^2 = (8 - 12)^2.
    PaletteRecord* tie = Palette_Create(2);
    const uint8_t twin[2][3] = {{4, 8, 8}, {12, 8, 8}};
    for (int i = 0; i < 2; ++i)
        std::memcpy(Palette_Entry(tie, i), twin[i], 3);
    map = InverseMap_Build(tie);
    EXPECT_EQ(map[InverseMap_Cell(0, 0, 0)], 0) << "the earlier entry keeps the cell";
    ComMem_Free(map);
    map = InverseMap_Build(palette, 1);
    EXPECT_EQ(map[InverseMap_Cell(250, 250, 250)], 0) << "only the first entries are used when limited";
    ComMem_Free(map);
    ComMem_Free(tie);
    ComMem_Free(palette);
}

TEST(CmykToneConverterTest, LimitsShapeTheInks) {
    CmykToneConverter tone;
    tone.SetLimits(0, 255);
    struct Case {
        const char* why;
        uint8_t cmyk[4];
        uint8_t rgb[3];
    };
    const Case cases[] = {
        {"no ink is white", {0, 0, 0, 0}, {255, 255, 255}},
        {"full cyan has no red", {255, 0, 0, 0}, {0, 255, 255}},
        {"full black is black", {0, 0, 0, 255}, {0, 0, 0}},
        {"half black halves", {0, 0, 0, 128}, {127, 127, 127}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        uint8_t rgb[3];
        tone.ConvertOne(c.cmyk, rgb);
        EXPECT_EQ(rgb[0], c.rgb[0]);
        EXPECT_EQ(rgb[1], c.rgb[1]);
        EXPECT_EQ(rgb[2], c.rgb[2]);
    }
    // Default limits 25 and 225: light ink below 25 prints as none, heavy ink above 225 as full.
    CmykToneConverter defaults;
    const uint8_t source[8] = {20, 0, 0, 10, 230, 0, 0, 0};
    uint8_t out[8] = {9, 0, 0, 0, 9, 0, 0, 0};
    defaults.ConvertPixels(2, 1, source, 4, 8, out, 4, 8);
    EXPECT_EQ(defaults.Low(), 25);
    EXPECT_EQ(defaults.High(), 225);
    EXPECT_EQ(out[0], 9) << "the first sample of a 4-byte pixel is left alone";
    EXPECT_EQ(out[1], 255);
    EXPECT_EQ(out[5], 0);
    EXPECT_EQ(out[6], 255);
    uint8_t red[1], green[1], blue[1];
    tone.ConvertToPlanes(1, source + 4, 4, red, green, blue);
    EXPECT_EQ(red[0], 25);
    uint8_t table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<uint8_t>(255 - i);
    tone.LoadChannelTable(1, table);
    uint8_t tabled[3];
    const uint8_t white[4] = {0, 0, 0, 0};
    tone.ConvertPixelsWithTables(1, 1, white, 4, 4, tabled, 3, 3);
    EXPECT_EQ(tabled[0], 255);
    EXPECT_EQ(tabled[1], 0) << "green goes through its table";
    CmykToneConverter unset;
    const uint8_t light[4] = {20, 0, 0, 0};
    uint8_t lit[3];
    unset.ConvertOne(light, lit);
    EXPECT_EQ(unset.High(), 225) << "a conversion without limits takes 25 and 225";
    EXPECT_EQ(lit[0], 255) << "ink below the low limit prints as none";
}

} // namespace
