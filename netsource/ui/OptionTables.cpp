/*
 * Holds the fixed lists of choices behind the scan options and translates between a row's place in
 * its list and the setting code it stands for. The private arrays carry the rows, `table` pairs
 * each array with its row count, and the exported `OptionTable` objects hand them to lookup
 * functions that scan from the first row. Nothing here changes at run time. The `index` column of
 * each array counts its rows from 0, so a row number and a list position can stand for one
 * another; new rows must keep to that.
 */
#include "netsource/ui/OptionTables.h"

namespace {

constexpr OptionEntry kColorMode[] = {{0, 2101, 1, 0}, {1, 2102, 0, 1}, {2, 2103, 0, 2}};
constexpr OptionEntry kResolution[] = {{0, 2201, 1, 0}, {1, 2202, 0, 1}, {2, 2203, 0, 2}, {3, 2204, 0, 3}};
// Automatic detection, the 26 standard sizes (codes 3 to 28, strings 2302 to 2327), custom size.
constexpr OptionEntry kInputMediumSize[] = {
    {0, 2301, 1, 0},   {1, 2302, 0, 3},   {2, 2303, 0, 4},   {3, 2304, 0, 5},   {4, 2305, 0, 6},
    {5, 2306, 0, 7},   {6, 2307, 0, 8},   {7, 2308, 0, 9},   {8, 2309, 0, 10},  {9, 2310, 0, 11},
    {10, 2311, 0, 12}, {11, 2312, 0, 13}, {12, 2313, 0, 14}, {13, 2314, 0, 15}, {14, 2315, 0, 16},
    {15, 2316, 0, 17}, {16, 2317, 0, 18}, {17, 2318, 0, 19}, {18, 2319, 0, 20}, {19, 2320, 0, 21},
    {20, 2321, 0, 22}, {21, 2322, 0, 23}, {22, 2323, 0, 24}, {23, 2324, 0, 25}, {24, 2325, 0, 26},
    {25, 2326, 0, 27}, {26, 2327, 0, 28}, {27, 2328, 0, 2}};
constexpr OptionEntry kScanFace[] = {{0, 2501, 1, 0}, {1, 2502, 0, 1}, {2, 2503, 0, 2}};
constexpr OptionEntry kInputMediumMix[] = {{0, 2601, 1, 0}, {1, 2602, 0, 1}};
// Codes rise with the position here, from -3 at position 0 through the default 0 at position 3. In
// the contrast, saturation and sharpness tables they fall instead, from 2 to -2.
constexpr OptionEntry kBrightness[] = {{0, 3101, 0, -3}, {1, 3102, 0, -2}, {2, 3103, 0, -1}, {3, 3104, 1, 0},
                                       {4, 3105, 0, 1},  {5, 3106, 0, 2},  {6, 3107, 0, 3}};
constexpr OptionEntry kContrast[] = {
    {0, 3201, 0, 2}, {1, 3202, 0, 1}, {2, 3203, 1, 0}, {3, 3204, 0, -1}, {4, 3205, 0, -2}};
constexpr OptionEntry kSaturation[] = {
    {0, 3301, 0, 2}, {1, 3302, 0, 1}, {2, 3303, 1, 0}, {3, 3304, 0, -1}, {4, 3305, 0, -2}};
constexpr OptionEntry kSharpness[] = {
    {0, 3401, 0, 2}, {1, 3402, 0, 1}, {2, 3403, 1, 0}, {3, 3404, 0, -1}, {4, 3405, 0, -2}};
// Position and code differ in every row: position 0 is code 2, 1 is code 0 and 2 is code 1. Mixing
// up the two encodings picks another mode without any error.
constexpr OptionEntry kImageMode[] = {{0, 3501, 1, 2}, {1, 3502, 0, 0}, {2, 3503, 0, 1}};
constexpr OptionEntry kEnableBackground[] = {{0, 3601, 1, 0}, {1, 3602, 0, 1}};
constexpr OptionEntry kBleedthroughRemoval[] = {{0, 3701, 1, 0}, {1, 3702, 0, 1}};
constexpr OptionEntry kPhotographs[] = {{0, 3801, 1, 0}, {1, 3802, 0, 1}};
constexpr OptionEntry kMagnification[] = {{0, 4110, 1, 0}, {1, 4120, 0, 1}, {2, 4130, 0, 2}, {3, 4140, 0, 3}};
constexpr OptionEntry kMagnificationFixed[] = {{0, 4121, 0, 0}, {1, 4122, 1, 1}, {2, 4123, 0, 2},
                                               {3, 4124, 0, 3}, {4, 4125, 0, 4}, {5, 4126, 0, 5},
                                               {6, 4127, 0, 6}};
// The output sizes of automatic magnification: the standard sizes only.
constexpr OptionEntry kMagnificationAuto[] = {
    {0, 2302, 1, 3},   {1, 2303, 0, 4},   {2, 2304, 0, 5},   {3, 2305, 0, 6},   {4, 2306, 0, 7},
    {5, 2307, 0, 8},   {6, 2308, 0, 9},   {7, 2309, 0, 10},  {8, 2310, 0, 11},  {9, 2311, 0, 12},
    {10, 2312, 0, 13}, {11, 2313, 0, 14}, {12, 2314, 0, 15}, {13, 2315, 0, 16}, {14, 2316, 0, 17},
    {15, 2317, 0, 18}, {16, 2318, 0, 19}, {17, 2319, 0, 20}, {18, 2320, 0, 21}, {19, 2321, 0, 22},
    {20, 2322, 0, 23}, {21, 2323, 0, 24}, {22, 2324, 0, 25}, {23, 2325, 0, 26}, {24, 2326, 0, 27},
    {25, 2327, 0, 28}};

// Taking the array by reference lets the compiler deduce N, so the count follows when a row is
// added or removed.
template <size_t N> constexpr OptionTable table(const OptionEntry (&rows)[N]) {
    return OptionTable{rows, N};
}

} // namespace

const OptionTable ColorModeOptions = table(kColorMode);
const OptionTable ResolutionOptions = table(kResolution);
const OptionTable InputMediumSizeOptions = table(kInputMediumSize);
const OptionTable ScanFaceOptions = table(kScanFace);
const OptionTable InputMediumMixOptions = table(kInputMediumMix);
const OptionTable BrightnessOptions = table(kBrightness);
const OptionTable ContrastOptions = table(kContrast);
const OptionTable SaturationOptions = table(kSaturation);
const OptionTable SharpnessOptions = table(kSharpness);
const OptionTable ImageModeOptions = table(kImageMode);
const OptionTable EnableBackgroundOptions = table(kEnableBackground);
const OptionTable BleedthroughRemovalOptions = table(kBleedthroughRemoval);
const OptionTable PhotographsOptions = table(kPhotographs);
const OptionTable MagnificationOptions = table(kMagnification);
const OptionTable MagnificationFixedOptions = table(kMagnificationFixed);
const OptionTable MagnificationAutoOptions = table(kMagnificationAuto);

// Answers the row number, not the `index` column; the two agree while the rows stay numbered from
// 0. `MagnificationFixedOptions` gives 1, as its second row has the flag.
int FindDefaultIndex(const OptionTable& table) {
    for (size_t i = 0; i < table.count; ++i)
        if (table.rows[i].isDefault)
            return static_cast<int>(i);
    return 0;
}

// Codes are unique within a table, so the first match is the only one. In the input size list code
// 3 gives position 1, and code 2, held by the last row, gives 27.
int IndexOfValue(int code, const OptionTable& table) {
    for (size_t i = 0; i < table.count; ++i)
        if (table.rows[i].value == code)
            return table.rows[i].index;
    return -1;
}

// Compares the `index` column instead of subscripting, so a negative or too large position simply
// finds no row. Note that -1 is also a real code: position 2 of the brightness table answers it.
int ValueOfIndex(int position, const OptionTable& table) {
    for (size_t i = 0; i < table.count; ++i)
        if (table.rows[i].index == position)
            return table.rows[i].value;
    return -1;
}
