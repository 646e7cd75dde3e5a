/*
 * Checks the palette helpers and the two built-in tables of 256 colours. A palette is one ComMem
 * block with three bytes an entry, in the order red, green, blue; tests build it with Make or
 * receive it from the function under test, and a PalettePtr then owns it. Palette_Entry points
 * into that block, so a test can change a colour in place and see whether a predicate notices.
 * Bitmap colour tables put blue first, so conversions swap the order.
 */
#include "scandesk/Image/Palette.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "scandesk/Common/ComMem.h"
#include "scandesk/Image/DibColorCount.h"
#include "scandesk/Image/StandardColorTables.h"

#include <set>
#include <tuple>

namespace {

// Palettes are ComMem blocks, so they must go back through ComMem_Free and not through delete.
struct PaletteDeleter {
    void operator()(PaletteRecord* p) const { ComMem_Free(p); }
};
using PalettePtr = std::unique_ptr<PaletteRecord, PaletteDeleter>;

PalettePtr Make(std::initializer_list<std::array<uint8_t, 3>> colors) {
    PalettePtr p(Palette_Create(static_cast<int16_t>(colors.size())));
    int32_t i = 0;
    for (const auto& c : colors)
        std::memcpy(Palette_Entry(p.get(), i++), c.data(), 3);
    return p;
}

TEST(PaletteTest, GrayRampLayout) {
    PalettePtr ramp(Palette_CreateGrayRamp());
    EXPECT_EQ(Palette_Count(ramp.get()), 256);
    // 256 entries x 3 bytes = 768, plus 6 more bytes in the record.
    EXPECT_EQ(ComMem_Size(ramp.get()), 774u);
    EXPECT_EQ(Palette_Entry(ramp.get(), 200)[1], 200);
    EXPECT_EQ(Palette_IsGrayRamp(ramp.get()), 1);
    Palette_Entry(ramp.get(), 17)[2] = 16;
    EXPECT_EQ(Palette_IsGrayRamp(ramp.get()), 0);
    // A single black entry matches entry 0 of the ramp, but a ramp needs the full 256 entries.
    EXPECT_EQ(Palette_IsGrayRamp(Make({{0, 0, 0}}).get()), 0);
}

TEST(PaletteTest, Equality) {
    PalettePtr a = Make({{1, 2, 3}, {4, 5, 6}});
    PalettePtr same = Make({{1, 2, 3}, {4, 5, 6}});
    PalettePtr shorter = Make({{1, 2, 3}});
    PalettePtr other = Make({{1, 2, 3}, {4, 5, 7}});
    struct Case {
        const char* why;
        const PaletteRecord* first;
        const PaletteRecord* second;
        int expected;
    };
    // Null equals nothing, not even another null, so a result of 0 does not prove that two
    // palettes exist and differ.
    const Case cases[] = {
        {"null first", nullptr, a.get(), 0},
        {"null second", a.get(), nullptr, 0},
        {"both null", nullptr, nullptr, 0},
        {"different counts", a.get(), shorter.get(), 0},
        {"one entry differs", a.get(), other.get(), 0},
        {"equal entries", a.get(), same.get(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(Palette_IsEqual(c.first, c.second), c.expected);
    }
    PalettePtr copy(static_cast<PaletteRecord*>(ComMem_Duplicate(a.get())));
    EXPECT_EQ(Palette_IsEqual(copy.get(), a.get()), 1);
}

TEST(PaletteTest, InvertComplementsEveryByte) {
    PalettePtr p = Make({{0, 100, 255}});
    Palette_Invert(p.get());
    const uint8_t* e = Palette_Entry(p.get(), 0);
    EXPECT_EQ(e[0], 255);
    EXPECT_EQ(e[1], 155);
    EXPECT_EQ(e[2], 0);
}

TEST(PaletteTest, BitmapInfoRoundTripPutsBlueFirst) {
    PalettePtr p = Make({{10, 20, 30}, {40, 50, 60}});
    // Room for the 40-byte header and two 4-byte quads. The 0xEE fill exposes fields left
    // unwritten: rgbReserved is 0 below because the conversion sets it.
    std::vector<uint8_t> storage(sizeof(BITMAPINFOHEADER) + 2 * sizeof(RGBQUAD), 0xEE);
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(storage.data());
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biBitCount = 8;
    Palette_ToRGBQuads(p.get(), header);
    EXPECT_EQ(header->biClrUsed, 2u);
    EXPECT_EQ(header->biClrImportant, 2u);
    const auto* quads = reinterpret_cast<const RGBQUAD*>(header + 1);
    EXPECT_EQ(quads[1].rgbBlue, 60);
    EXPECT_EQ(quads[1].rgbRed, 40);
    EXPECT_EQ(quads[1].rgbReserved, 0);
    // The count of 2 now in biClrUsed matters here: 8 bits without it would mean 256 colours, far
    // more than storage holds.
    PalettePtr back(Palette_FromBitmapInfo(reinterpret_cast<const BITMAPINFO*>(storage.data())));
    EXPECT_EQ(Palette_IsEqual(back.get(), p.get()), 1);
}

TEST(PaletteTest, DibColorCountRules) {
    struct Case {
        const char* why;
        bool core;
        uint16_t bits;
        uint32_t used;
        int32_t expected;
    };
    // A used count of 17 overrides the 256 that 8 bits imply. Without one, 4 bits give 2^4 = 16,
    // while 24-bit pixels hold their colour directly and need no table.
    const Case cases[] = {
        {"8 bits, no used count", false, 8, 0, 256},  {"used count wins", false, 8, 17, 17},
        {"24 bits without a table", false, 24, 0, 0}, {"core header with 4 bits", true, 4, 0, 16},
        {"core header with 24 bits", true, 24, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        BITMAPINFOHEADER info{};
        if (c.core) {
            // The core header is laid over the same storage, and the size in its first field tells
            // the two layouts apart. It has no used count, so c.used is not applied.
            auto* core = reinterpret_cast<BITMAPCOREHEADER*>(&info);
            core->bcSize = sizeof(BITMAPCOREHEADER);
            core->bcBitCount = c.bits;
        } else {
            info.biSize = sizeof(BITMAPINFOHEADER);
            info.biBitCount = c.bits;
            info.biClrUsed = c.used;
        }
        EXPECT_EQ(DibColorCount(&info), c.expected);
    }
    EXPECT_EQ(DibColorCount(nullptr), 0);
    BITMAPINFO noTable{};
    noTable.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    noTable.bmiHeader.biBitCount = 24;
    EXPECT_EQ(Palette_FromBitmapInfo(&noTable), nullptr);
    BITMAPINFO huge{};
    huge.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    huge.bmiHeader.biBitCount = 8;
    // 40000 is above 32767, the int16_t maximum. The structure has room for one quad, so the
    // refusal has to come before the entries are read.
    huge.bmiHeader.biClrUsed = 40000;
    EXPECT_EQ(Palette_FromBitmapInfo(&huge), nullptr) << "a count that no palette can hold is refused";
}

TEST(StandardColorTablesTest, CubeTableEntriesAndDefaultPalette) {
    PalettePtr standard(StandardPaletteRecord(0));
    ASSERT_EQ(Palette_Count(standard.get()), 256);
    struct Probe {
        const char* why;
        int32_t index;
        std::array<uint8_t, 3> rgb;
    };
    // The cube has six levels a channel, from 255 down to 0 in steps of 51, at index 36 x red step
    // + 6 x green step + blue step. Entry 214 = 180 + 30 + 4 is therefore (0, 0, 51). Black would
    // follow at 215, but the red ramp starts there and black moves to 255.
    const Probe probes[] = {
        {"the cube starts with white", 0, {255, 255, 255}},
        {"blue varies fastest", 1, {255, 255, 204}},
        {"red varies slowest", 36, {204, 255, 255}},
        {"the cube's last entry before black", 214, {0, 0, 51}},
        {"the red ramp starts after the cube", 215, {238, 0, 0}},
        {"the green ramp", 225, {0, 238, 0}},
        {"the grey ramp ends at 17", 254, {17, 17, 17}},
        {"black closes the table", 255, {0, 0, 0}},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.why);
        EXPECT_EQ(std::memcmp(Palette_Entry(standard.get(), p.index), p.rgb.data(), 3), 0);
        EXPECT_EQ(StandardColorTable(0)[p.index].peFlags, 0);
    }
    EXPECT_EQ(StandardColorTable(7), StandardColorTable(0)) << "any kind but 1 selects table 0";
    PalettePtr fallback(Palette_CreateDefault());
    EXPECT_EQ(Palette_IsEqual(fallback.get(), standard.get()), 1);
    EXPECT_EQ(Palette_IsDefault(standard.get()), 1);
    // Flipping the lowest bit of one green byte is enough to end the match. This comes after the
    // comparison with the fallback because it alters the palette.
    Palette_Entry(standard.get(), 100)[1] ^= 1;
    EXPECT_EQ(Palette_IsDefault(standard.get()), 0);
    EXPECT_EQ(Palette_IsDefault(nullptr), 0);
}

TEST(StandardColorTablesTest, SystemStyleTableHasDistinctColoursAndFixedEnds) {
    const PALETTEENTRY* t = StandardColorTable(1);
    std::set<std::tuple<int, int, int>> seen;
    for (int i = 0; i < 256; ++i)
        seen.insert({t[i].peRed, t[i].peGreen, t[i].peBlue});
    EXPECT_EQ(seen.size(), 256u) << "every entry distinct";
    const std::array<std::array<int, 3>, 6> probes = {
        {{0, 0, 0}, {164, 200, 240}, {96, 0, 128}, {102, 51, 0}, {255, 251, 240}, {255, 255, 255}}};
    // The positions lie on both sides of each seam: fixed entries at 0-9 and 246-255, with the
    // other 236 colours between them.
    const int at[6] = {0, 9, 10, 245, 246, 255};
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(at[k]);
        EXPECT_EQ(t[at[k]].peRed, probes[static_cast<size_t>(k)][0]);
        EXPECT_EQ(t[at[k]].peGreen, probes[static_cast<size_t>(k)][1]);
        EXPECT_EQ(t[at[k]].peBlue, probes[static_cast<size_t>(k)][2]);
    }
    EXPECT_EQ(t[11].peBlue, 160) << "the grid goes on from (96, 0, 128) with blue fastest";
}

} // namespace
