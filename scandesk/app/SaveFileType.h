#pragma once
// The formats a save writes. The numbers are the save dialog's filter indexes and what the
// settings file stores under "Type", so they never change.

#include <cstdint>

enum class SaveFileType : int32_t {
    None = 0,
    Tiff = 1,          ///< one TIFF file a page
    Jpeg = 2,          ///< one JPEG file a page
    MultipageTiff = 3, ///< every page in one TIFF
    Pdf = 4,           ///< every page in one PDF
    CompactPdf = 5,    ///< a multipage TIFF converted into a high-compression PDF
};

/// The format of a stored number or a filter index; None for any number that names no format.
inline SaveFileType SaveFileTypeOf(int64_t stored) {
    return stored >= 1 && stored <= 5 ? static_cast<SaveFileType>(stored) : SaveFileType::None;
}

/// True for the formats that put every page of a scan into one file.
inline bool IsMultipage(SaveFileType type) {
    return type == SaveFileType::MultipageTiff || type == SaveFileType::Pdf ||
           type == SaveFileType::CompactPdf;
}
