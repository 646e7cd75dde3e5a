/*
 * Describes the scan settings record field by field, so that defaults, range checks, comparison
 * and file access can run as loops over tables of member pointers. One table ties option fields to
 * their lists, another ties lengths to their limits, and `Fields` names every field with its key.
 * Options are judged by list position or by setting code, as the caller's `Encoding` says, and the
 * wrong one gives wrong answers without failing. Limits and default figures come from the string
 * table where it has usable ones, else from built-in numbers.
 */
#include "netsource/ui/ScanSettings.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <string>

#include "netsource/core/CSourceStrings.h"
#include "netsource/ui/OptionTables.h"

namespace {

// The option each list, radio group or check box of the pages offers for a field.
struct OptionField {
    int ScanSettings::*field;
    const OptionTable* table;
};

// A field listed here gets its default in `PageDefaults` and its check in `HoldsOption` and
// `KeepWithinPageLimits`. The paper place, the zoom and the lengths are handled apart, and the
// carried-only fields are not checked at all.
const OptionField kOptionFields[] = {
    {&ScanSettings::ColorMode, &ColorModeOptions},
    {&ScanSettings::Resolution, &ResolutionOptions},
    {&ScanSettings::InputMediumSize, &InputMediumSizeOptions},
    {&ScanSettings::ScanFace, &ScanFaceOptions},
    {&ScanSettings::InputMediumMix, &InputMediumMixOptions},
    {&ScanSettings::Brightness, &BrightnessOptions},
    {&ScanSettings::Contrast, &ContrastOptions},
    {&ScanSettings::Saturation, &SaturationOptions},
    {&ScanSettings::Sharpness, &SharpnessOptions},
    {&ScanSettings::ImageMode, &ImageModeOptions},
    {&ScanSettings::EnableBackground, &EnableBackgroundOptions},
    {&ScanSettings::BleedthroughRemoval, &BleedthroughRemovalOptions},
    {&ScanSettings::Photographs, &PhotographsOptions},
    {&ScanSettings::Magnification, &MagnificationOptions},
    {&ScanSettings::MagnificationFixed, &MagnificationFixedOptions},
    {&ScanSettings::MagnificationAuto, &MagnificationAutoOptions},
};

// The limits of the pages' number fields: string-table entries (millimetre row for lengths), as
// the pages read them; the built-in figures stand in when the table has no usable pair.
struct Limits {
    double minimum, maximum;
};

// The limits are taken as a pair or not at all: one missing text brings back both built-in
// figures, so a loaded minimum never meets a built-in maximum.
Limits pageLimits(unsigned minId, unsigned maxId, Limits builtIn) {
    const std::string minText = CSourceStrings::Get(minId), maxText = CSourceStrings::Get(maxId);
    if (minText.empty() || maxText.empty())
        return builtIn;
    const Limits loaded{std::strtod(minText.c_str(), nullptr), std::strtod(maxText.c_str(), nullptr)};
    // A language library may replace the texts; limits no field could hold are not taken.
    constexpr double kMostAnyField = 1e6;
    // Written as a negated "all is well" so that a NaN, for which every comparison is false, also
    // falls back. The order of the two matters because std::clamp needs minimum <= maximum, and
    // the size bound keeps the zoom limits within int when they are cast.
    if (!(loaded.minimum >= -kMostAnyField && loaded.maximum <= kMostAnyField &&
          loaded.minimum <= loaded.maximum))
        return builtIn;
    return loaded;
}

struct LengthField {
    double ScanSettings::*field;
    unsigned minId, maxId;
    Limits builtIn;
};

const LengthField kLengthFields[] = {
    {&ScanSettings::InputMediumCustomWidth, 2356, 2357, {15, 432}},
    {&ScanSettings::InputMediumCustomHeight, 2352, 2353, {15, 297}},
    {&ScanSettings::EdgeErase, 4222, 4223, {0, 50}},
};
constexpr unsigned kZoomMin = 4132, kZoomMax = 4133;

// The same number can pass in one encoding and fail in the other: for brightness -3 is a code but
// no position, and 6 is a position but no code.
bool holdsOption(const OptionTable& table, int number, ScanSettings::Encoding encoding) {
    if (encoding == ScanSettings::Encoding::ListPositions)
        return number >= 0 && static_cast<size_t>(number) < table.count;
    return IndexOfValue(number, table) >= 0;
}

// The default of brightness is 3 as a list position and 0 as an option value.
int defaultOption(const OptionTable& table, ScanSettings::Encoding encoding) {
    const int position = FindDefaultIndex(table);
    return encoding == ScanSettings::Encoding::ListPositions ? position : ValueOfIndex(position, table);
}

// The string table's default of a number field, or the built-in figure when it has none.
double pageDefault(unsigned id, double builtIn) {
    const std::string text = CSourceStrings::Get(id);
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod leaves `end` at the start when it finds no number, which tells such a text from a
    // real 0. Text after a number is ignored: "100 mm" gives 100.
    return text.empty() || end == text.c_str() || !std::isfinite(value) ? builtIn : value;
}

constexpr unsigned kWidthDefault = 2358, kHeightDefault = 2354, kEdgeDefault = 4224, kZoomDefault = 4134;

} // namespace

// Fields not set here keep the 0 of their member initialisers.
ScanSettings ScanSettings::PageDefaults(Encoding encoding) {
    ScanSettings s;
    for (const OptionField& o : kOptionFields)
        s.*o.field = defaultOption(*o.table, encoding);
    s.InputMediumCustomWidth = pageDefault(kWidthDefault, 100);
    s.InputMediumCustomHeight = pageDefault(kHeightDefault, 100);
    s.EdgeErase = pageDefault(kEdgeDefault, 2);
    // The cast drops any fraction: a text of "100.7" gives a zoom of 100.
    s.MagnificationZoom = static_cast<int>(pageDefault(kZoomDefault, 100));
    return s;
}

// Finds the field by its key, then its table by the member pointer. `key` is compared by content
// and must not be null.
bool ScanSettings::HoldsOption(const char* key, int number, Encoding encoding) {
    for (const Field& f : Fields()) {
        if (std::string(f.key) != key || f.integer == nullptr)
            continue;
        if (f.integer == &ScanSettings::PaperPlace)
            return number == 0 || number == 1;
        for (const OptionField& o : kOptionFields)
            if (o.field == f.integer)
                return holdsOption(*o.table, number, encoding);
    }
    // Reached for unknown keys, lengths, the zoom and the carried-only fields, none of which has a
    // list to check against.
    return true;
}

// These are option values, not positions: `ImageMode` 2 and `MagnificationAuto` 3 are the codes of
// the default rows, each at position 0.
ScanSettings ScanSettings::FileDefaults() {
    ScanSettings s;
    s.InputMediumCustomWidth = 100;
    s.InputMediumCustomHeight = 100;
    s.ImageMode = 2;
    // No row of the photographs table has the code -1. It survives `KeepWithinPageLimits` only
    // because a field equal to the read default is left as it is.
    s.Photographs = -1;
    s.MagnificationFixed = 1;
    s.MagnificationZoom = 100;
    s.MagnificationAuto = 3;
    s.EdgeErase = 2;
    return s;
}

// With the file defaults and the built-in limits, a brightness code of 9 becomes 0, an edge erase
// of 80 becomes 50 and a zoom of 10 becomes 25, which answers 3.
int ScanSettings::KeepWithinPageLimits(Encoding encoding, const ScanSettings& readDefaults) {
    int changed = 0;
    // Counts real changes only, so clamping a value already in range adds nothing.
    auto set = [&changed](auto& field, auto value) {
        if (field != value) {
            field = value;
            ++changed;
        }
    };
    // The paper place is a pair of radios without a table: 0 platen glass, 1 document feeder.
    if (PaperPlace != readDefaults.PaperPlace && PaperPlace != 0 && PaperPlace != 1)
        set(PaperPlace, 0);
    for (const OptionField& o : kOptionFields) {
        int& number = this->*o.field;
        if (number == readDefaults.*o.field || holdsOption(*o.table, number, encoding))
            continue;
        set(number, defaultOption(*o.table, encoding));
    }
    for (const LengthField& l : kLengthFields) {
        double& length = this->*l.field;
        if (length == readDefaults.*l.field)
            continue;
        // Must come before the clamp: comparisons with NaN are false, so std::clamp would hand it
        // back unchanged. An infinite length needs no such step, as it clamps to a limit.
        if (std::isnan(length)) {
            set(length, readDefaults.*l.field);
            continue;
        }
        const Limits limits = pageLimits(l.minId, l.maxId, l.builtIn);
        set(length, std::clamp(length, limits.minimum, limits.maximum));
    }
    if (MagnificationZoom != readDefaults.MagnificationZoom) {
        const Limits zoom = pageLimits(kZoomMin, kZoomMax, {25, 400});
        set(MagnificationZoom,
            std::clamp(MagnificationZoom, static_cast<int>(zoom.minimum), static_cast<int>(zoom.maximum)));
    }
    return changed;
}

// Each row sets exactly one of the two member pointers, and callers take a null `integer` to mean
// a length. The keys are also the key names in the settings file, so renaming one makes its stored
// value read as missing.
const std::array<ScanSettings::Field, 26>& ScanSettings::Fields() {
    using S = ScanSettings;
    // The size must match the rows: with fewer than 26 the rest would be filled with null
    // pointers, which the loops over the fields would then use.
    static const std::array<Field, 26> fields = {{
        {"PaperPlace", &S::PaperPlace, nullptr},
        {"ColorMode", &S::ColorMode, nullptr},
        {"Resolution", &S::Resolution, nullptr},
        {"InputMediumSize", &S::InputMediumSize, nullptr},
        {"InputMediumCustomWidth", nullptr, &S::InputMediumCustomWidth},
        {"InputMediumCustomHeight", nullptr, &S::InputMediumCustomHeight},
        {"ScanFace", &S::ScanFace, nullptr},
        {"InputMediumMix", &S::InputMediumMix, nullptr},
        {"Brightness", &S::Brightness, nullptr},
        {"Contrast", &S::Contrast, nullptr},
        {"Saturation", &S::Saturation, nullptr},
        {"Sharpness", &S::Sharpness, nullptr},
        {"ImageMode", &S::ImageMode, nullptr},
        {"EnableBackground", &S::EnableBackground, nullptr},
        {"BleedthroughRemoval", &S::BleedthroughRemoval, nullptr},
        {"Photographs", &S::Photographs, nullptr},
        {"Magnification", &S::Magnification, nullptr},
        {"MagnificationFixed", &S::MagnificationFixed, nullptr},
        {"MagnificationZoom", &S::MagnificationZoom, nullptr},
        {"MagnificationAuto", &S::MagnificationAuto, nullptr},
        {"EdgeErase", nullptr, &S::EdgeErase},
        {"Format", &S::Format, nullptr},
        {"Monochrome", &S::Monochrome, nullptr},
        {"Color", &S::Color, nullptr},
        {"Encode", &S::Encode, nullptr},
        {"Correction", &S::Correction, nullptr},
    }};
    return fields;
}

// Compares all 26 fields, the carried-only ones included. Lengths are compared exactly, with no
// tolerance, and a record holding a NaN is unequal even to itself.
bool ScanSettings::operator==(const ScanSettings& other) const {
    for (const Field& f : Fields()) {
        if (f.integer ? this->*f.integer != other.*f.integer : this->*f.length != other.*f.length)
            return false;
    }
    return true;
}
