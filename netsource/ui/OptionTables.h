#pragma once
// The option tables of the setting pages: each row maps a list position to the string-table text
// it shows, marks the default row and gives the setting code written to the scan settings.
// Favourite records keep positions, the dialog and the settings file keep codes.

#include <cstddef>
#include <cstdint>

struct OptionEntry {
    int32_t index;     ///< position of the row in its list
    uint32_t stringId; ///< text shown for the row
    int32_t isDefault; ///< 1 for the row selected by default
    int32_t value;     ///< setting code
};

/// A table with its row count.
struct OptionTable {
    const OptionEntry* rows;
    size_t count;
};

extern const OptionTable ColorModeOptions;
extern const OptionTable ResolutionOptions;
extern const OptionTable InputMediumSizeOptions;
extern const OptionTable ScanFaceOptions;
extern const OptionTable InputMediumMixOptions;
extern const OptionTable BrightnessOptions;
extern const OptionTable ContrastOptions;
extern const OptionTable SaturationOptions;
extern const OptionTable SharpnessOptions;
extern const OptionTable ImageModeOptions;
extern const OptionTable EnableBackgroundOptions;
extern const OptionTable BleedthroughRemovalOptions;
extern const OptionTable PhotographsOptions;
extern const OptionTable MagnificationOptions;
extern const OptionTable MagnificationFixedOptions;
extern const OptionTable MagnificationAutoOptions;

/// List position 27 of the input size list: the custom size.
constexpr int kCustomSizePosition = 27;

/// Position of the first row with the default flag, else 0.
int FindDefaultIndex(const OptionTable& table);
/// Position of the row whose value is `code`; -1 when none.
int IndexOfValue(int code, const OptionTable& table);
/// Value of the row at `position`; -1 when none.
int ValueOfIndex(int position, const OptionTable& table);
