/*
 * Builds two 256-entry colour tables together on first use and hands them out in place or copied
 * into a new palette record. Both public functions read the same static set, so callers of
 * StandardColorTable share one read-only table, while each call of StandardPaletteRecord makes a
 * record of its own.
 */
#include "scandesk/Image/StandardColorTables.h"

#include "scandesk/Image/Palette.h"

namespace {

struct StandardColorTableSet {
    PALETTEENTRY tables[2][256];
    StandardColorTableSet() {
        BuildCube(tables[0]);
        BuildSystemStyle(tables[1]);
    }

    static void BuildCube(PALETTEENTRY* t) {
        constexpr BYTE kCube[6] = {255, 204, 153, 102, 51, 0};
        constexpr BYTE kRamp[10] = {238, 221, 187, 170, 136, 119, 85, 68, 34, 17};
        int n = 0;
        for (BYTE r : kCube) {
            for (BYTE g : kCube) {
                for (BYTE b : kCube) {
                    if (r == 0 && g == 0 && b == 0)
                        continue; // black closes the table
                    // Black would come last in these loops, so skipping it shifts no other index.
                    // With positions counted in kCube, a colour sits at 36 * red + 6 * green +
                    // blue: (204, 153, 51) at 36 + 12 + 4 = 52.
                    t[n++] = PALETTEENTRY{r, g, b, 0};
                }
            }
        }
        // Channel 3 sets all three components and so gives the greys. The ramps follow the 215
        // cube colours, ten entries each: red starts at 215, grey at 245.
        for (int channel = 0; channel < 4; ++channel) {
            for (BYTE v : kRamp) {
                const BYTE r = channel == 0 || channel == 3 ? v : 0;
                const BYTE g = channel == 1 || channel == 3 ? v : 0;
                const BYTE b = channel == 2 || channel == 3 ? v : 0;
                t[n++] = PALETTEENTRY{r, g, b, 0};
            }
        }
        // Here n is 215 + 40 = 255, the last entry; a longer kCube or kRamp would write past the
        // table.
        t[n] = PALETTEENTRY{0, 0, 0, 0};
    }

    static void BuildSystemStyle(PALETTEENTRY* t) {
        constexpr BYTE kFirst[10][3] = {{0, 0, 0},       {128, 0, 0},    {0, 128, 0},   {128, 128, 0},
                                        {0, 0, 128},     {128, 0, 128},  {0, 128, 128}, {192, 192, 192},
                                        {192, 220, 192}, {164, 200, 240}};
        constexpr BYTE kLast[10][3] = {{255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},
                                       {0, 255, 0},     {255, 255, 0},   {0, 0, 255},     {255, 0, 255},
                                       {0, 255, 255},   {255, 255, 255}};
        constexpr BYTE kTail[7][3] = {{51, 0, 0}, {102, 0, 0}, {153, 0, 0}, {204, 0, 0},
                                      {0, 51, 0}, {51, 51, 0}, {102, 51, 0}};
        constexpr BYTE kGrid[9] = {0, 32, 64, 96, 128, 160, 192, 224, 255};
        // Both ends are filled before the grid because IsFixed compares against them.
        for (int i = 0; i < 10; ++i) {
            t[i] = PALETTEENTRY{kFirst[i][0], kFirst[i][1], kFirst[i][2], 0};
            t[246 + i] = PALETTEENTRY{kLast[i][0], kLast[i][1], kLast[i][2], 0};
        }
        // Grid colours from (96, 0, 128) on, blue fastest, that are not among the fixed ones.
        int n = 10;
        bool started = false;
        // Fills entries 10 to 238. The 229 places run out within red 160, at (160, 255, 64), so
        // the higher reds are not reached.
        for (int r = 3; r < 9 && n < 239; ++r) {
            for (int g = 0; g < 9 && n < 239; ++g) {
                for (int b = 0; b < 9 && n < 239; ++b) {
                    started = started || (r == 3 && g == 0 && b == 4);
                    if (!started || IsFixed(t, kGrid[r], kGrid[g], kGrid[b]))
                        continue;
                    t[n++] = PALETTEENTRY{kGrid[r], kGrid[g], kGrid[b], 0};
                }
            }
        }
        // These colours use levels that kGrid lacks (51, 102, 153, 204), so they cannot repeat a
        // grid colour.
        for (int i = 0; i < 7; ++i)
            t[239 + i] = PALETTEENTRY{kTail[i][0], kTail[i][1], kTail[i][2], 0};
    }

    static bool IsFixed(const PALETTEENTRY* t, BYTE r, BYTE g, BYTE b) {
        for (int i = 0; i < 10; ++i) {
            if ((t[i].peRed == r && t[i].peGreen == g && t[i].peBlue == b) ||
                (t[246 + i].peRed == r && t[246 + i].peGreen == g && t[246 + i].peBlue == b)) {
                return true;
            }
        }
        return false;
    }
};

const StandardColorTableSet& StandardColorTableInstance() {
    // Constructed on the first call and never changed afterwards, which keeps the returned
    // pointers valid.
    static const StandardColorTableSet tables;
    return tables;
}

} // namespace

const PALETTEENTRY* StandardColorTable(int32_t kind) {
    return StandardColorTableInstance().tables[kind == 1 ? 1 : 0];
}

PaletteRecord* StandardPaletteRecord(int32_t kind) {
    const PALETTEENTRY* table = StandardColorTable(kind);
    PaletteRecord* palette = Palette_Create(256);
    for (int32_t i = 0; i < 256; ++i) {
        uint8_t* entry = Palette_Entry(palette, i);
        entry[0] = table[i].peRed;
        entry[1] = table[i].peGreen;
        entry[2] = table[i].peBlue;
    }
    return palette;
}
