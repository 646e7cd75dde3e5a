// The source's settings and favourite files over arbitrary contents: the same file is read as a
// favourite (list positions) and as the scan settings file (option values), the favourite's
// settings tree is built and the lengths are turned into pixels as a scan would. Whatever the file
// holds, every option lies within its table, every length within the page's limits, and the
// conversions stay defined.
// Input: the whole file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "netsource/core/DibRoutines.h"
#include "netsource/ui/CFavoriteInfo.h"
#include "netsource/ui/CFavoriteSummary.h"
#include "netsource/ui/OptionTables.h"
#include "netsource/ui/SettingsFiles.h"
#include "tests/fuzz/ScratchFileFuzzSupport.h"

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

const std::string& scratchFile() {
    static const std::string path = sdfuzz::makeScratchFile("sd_settings_fuzz_");
    return path;
}

bool inPositions(int position, const OptionTable& table) {
    return position >= 0 && static_cast<size_t>(position) < table.count;
}

bool inValues(int code, const OptionTable& table) {
    return IndexOfValue(code, table) >= 0;
}

// The settings' options with the table of each; the photographs option apart (a favourite holds a
// position of its table, the settings file a value or -1).
std::vector<std::pair<int, const OptionTable*>> optionFields(const ScanSettings& s) {
    return {{s.ColorMode, &ColorModeOptions},
            {s.Resolution, &ResolutionOptions},
            {s.InputMediumSize, &InputMediumSizeOptions},
            {s.ScanFace, &ScanFaceOptions},
            {s.InputMediumMix, &InputMediumMixOptions},
            {s.Brightness, &BrightnessOptions},
            {s.Contrast, &ContrastOptions},
            {s.Saturation, &SaturationOptions},
            {s.Sharpness, &SharpnessOptions},
            {s.ImageMode, &ImageModeOptions},
            {s.EnableBackground, &EnableBackgroundOptions},
            {s.BleedthroughRemoval, &BleedthroughRemovalOptions},
            {s.Magnification, &MagnificationOptions},
            {s.MagnificationFixed, &MagnificationFixedOptions},
            {s.MagnificationAuto, &MagnificationAutoOptions}};
}

// The pages' widest limits in millimetres (custom width 15 to 432, edge erase 0 to 50).
void requireLengths(const ScanSettings& s) {
    for (double length : {s.InputMediumCustomWidth, s.InputMediumCustomHeight})
        require(length >= 15 && length <= 432);
    require(s.EdgeErase >= 0 && s.EdgeErase <= 50);
}

// What a scan makes of the lengths: pixels at the highest resolution, tenths of a millimetre.
void convertLengths(const ScanSettings& s) {
    for (double length : {s.InputMediumCustomWidth, s.InputMediumCustomHeight, s.EdgeErase}) {
        require(MMToPixel(length, 600) >= 0);
        require(static_cast<int>(length * 10.0 + 0.5) >= 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& file = scratchFile();
    sdfuzz::writeFile(file, data, size);

    CFavoriteInfo favorite;
    favorite.Read(file);
    const ScanSettings& f = favorite.Settings;
    require(f.PaperPlace == 0 || f.PaperPlace == 1);
    for (auto [position, table] : optionFields(f))
        require(inPositions(position, *table));
    require(inPositions(f.Photographs, PhotographsOptions));
    // A favourite file without the key reads zoom 0; any other zoom is the spin's.
    require(f.MagnificationZoom == 0 || (f.MagnificationZoom >= 25 && f.MagnificationZoom <= 400));
    requireLengths(f);
    convertLengths(f);
    CFavoriteInfo standard;
    standard.MakeStandard();
    // Each of the four units shows the lengths (the input's size picks one).
    for (const SettingsTreeRow& row :
         BuildSettingsTree(favorite, &standard, true, static_cast<int>(size % 4)))
        require(!row.text.empty());

    const ScanSettings s = LoadScanSettings(file);
    require(s.PaperPlace == 0 || s.PaperPlace == 1);
    for (auto [code, table] : optionFields(s))
        require(inValues(code, *table));
    require(s.Photographs == -1 || inValues(s.Photographs, PhotographsOptions));
    require(s.MagnificationZoom >= 25 && s.MagnificationZoom <= 400);
    requireLengths(s);
    convertLengths(s);
    return 0;
}
