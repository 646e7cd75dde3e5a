#pragma once
// The application's settings: thirteen values read from the profile (or the defaults file beside
// the program) when the main window is made, and written back to the profile when it goes.

#include <cstdint>
#include <string>

struct ScanAppSettings {
    std::string savePath;           ///< "Path": folder of the last save, with its trailing separator
    int32_t fileType = 0;           ///< "Type": save dialog filter index 1-5 of the last save (0 before any)
    int32_t jpegQuality = 1;        ///< "JPEG Quality": index 0-3 of the quality list
    int32_t pdfBwCompression = 0;   ///< "BW Image Compression": 0 none, 1 G3, 2 G4
    int32_t pdfGrayCompression = 0; ///< "Gray Image Compression": 0 none, 1 JPEG
    int32_t pdfJpegQuality = 1;     ///< "JPEG Quality(PDF)": index 0-3
    int32_t encode = 0;             ///< "Encode": 1 ASCII85, 0 binary
    int32_t tiffCompression = 0;    ///< "Compression": 0 off, 1 on
    int32_t startup = 1;            ///< "Startup": 1 starts a scan at the first activation
    int32_t askOptions = 0;         ///< "Ask Compression Mode": the save dialog's options check box
    std::string currentSource;      ///< "Current DS": ProductName of the chosen source
    int32_t unit = 1;               ///< "Unit": 1 mm, 2 inch, 3 point, 4 Q
    int32_t correction = 0;         ///< "Correction": auto-level correction, stored only
};
