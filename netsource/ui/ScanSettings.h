#pragma once
// The scan settings record the dialog, its pages, the favourites and the settings files share:
// 26 fields under fixed key names. The same keys carry either option values (the dialog, the
// settings file, the data source) or list positions (favourite records and files); the setting
// pages convert between the two through their option tables.

#include <array>
#include <string>

struct ScanSettings {
    int PaperPlace = 0;
    int ColorMode = 0;
    int Resolution = 0;
    int InputMediumSize = 0;
    double InputMediumCustomWidth = 0.0;  ///< millimetres
    double InputMediumCustomHeight = 0.0; ///< millimetres
    int ScanFace = 0;
    int InputMediumMix = 0;
    int Brightness = 0;
    int Contrast = 0;
    int Saturation = 0;
    int Sharpness = 0;
    int ImageMode = 0;
    int EnableBackground = 0;
    int BleedthroughRemoval = 0;
    int Photographs = 0;
    int Magnification = 0;
    int MagnificationFixed = 0;
    int MagnificationZoom = 0;
    int MagnificationAuto = 0;
    double EdgeErase = 0.0; ///< millimetres
    // Carried only: read, kept, copied and written, never edited or sent.
    int Format = 0;
    int Monochrome = 0;
    int Color = 0;
    int Encode = 0;
    int Correction = 0;

    /// The defaults of the settings file (value encoding).
    static ScanSettings FileDefaults();

    /// Which of the two encodings a record carries.
    enum class Encoding { OptionValues, ListPositions };
    /// Brings a record read from a file within what the setting pages can show, field by field:
    /// a field equal to `readDefaults` (what a missing key reads) stays; an option outside its
    /// table (a position past the list, a code no row has) takes the table's default entry; a
    /// length that is no number takes the read default, one outside the page's limits (the string
    /// table's millimetre row) and the zoom outside its spin's range are clamped to the limits.
    /// Carried-only fields are left alone. Answers how many fields were changed.
    int KeepWithinPageLimits(Encoding encoding, const ScanSettings& readDefaults);
    /// What each setting holds when nothing chose it, as the pages put it: the default row of each
    /// option's table, the string table's default lengths (millimetres) and zoom; 0 for the paper
    /// place (platen glass) and the carried-only fields.
    static ScanSettings PageDefaults(Encoding encoding);
    /// Whether `number` is one the setting of `key` can hold in `encoding`: a row of its table, 0
    /// or 1 for the paper place; any number for a setting without a list.
    static bool HoldsOption(const char* key, int number, Encoding encoding);

    /// One field of the record, for code that walks all 26 in their order.
    struct Field {
        const char* key;
        int ScanSettings::*integer; ///< null for the three lengths
        double ScanSettings::*length;
    };
    static const std::array<Field, 26>& Fields();

    bool operator==(const ScanSettings& other) const;
    bool operator!=(const ScanSettings& other) const { return !(*this == other); }
};
