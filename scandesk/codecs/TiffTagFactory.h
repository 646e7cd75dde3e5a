#pragma once
// Factories of the standard entries of a TIFF image and the directory of one image
// (TiffPageDesc -> BuildIfd). Every factory throws the unsigned code 8 when memory runs out.

#include <cstdint>

#include "scandesk/codecs/CTIFFTag.h"

class CTopTIFFTag;
struct PaletteRecord;

/// One image to be written.
struct TiffPageDesc {
    /// NewSubfileType 0, planar 1, compression 1, one strip, samples by the photometric
    /// interpretation (0, 1, 3: 1; 2: 3; 5: 4).
    TiffPageDesc(uint32_t width, uint32_t height, uint16_t photometric, uint16_t bits);

    /// Also resets the rows per strip to the height.
    void SetSamplesPerPixel(uint16_t samples);

    uint32_t width;
    uint32_t height;
    uint32_t newSubfileType = 0;
    uint16_t photometric;
    uint16_t planar = 1;
    uint16_t samplesPerPixel = 1;
    uint16_t bitsPerSample;
    uint16_t rowsPerStrip;
    double xResolution = 72;
    double yResolution = 72;
    uint16_t compression = 1;
    const PaletteRecord* colorMap = nullptr;
    const char* description = nullptr;
    uint32_t descriptionLength = 0;
    uint16_t jpegProcess = 1;
    uint16_t ycbcrPositioning = 1;
    const char* imageId = nullptr;
    uint32_t imageIdLength = 0;
    uint32_t opiProxy = 0;
    uint16_t extraTag = 0; // 0: none
    const char* extraText = nullptr;
    uint32_t extraLength = 0;
};

/// An entry of the tag's default type and class with `count` elements of `value` (integer tags).
CTIFFTag* MakeTIFFTag(uint16_t tag, uint32_t count, uint32_t value);
/// XResolution / YResolution.
CTIFFTag* MakeFloatTIFFTag(uint16_t tag, double value);
/// StripOffsets / TileOffsets: start, start + step, ...
CTIFFTag* MakeOffsetsTIFFTag(uint16_t tag, uint32_t count, uint32_t start, uint32_t step);
/// ColorMap: the n reds, greens, then blues, each byte shifted left by 8.
CTIFFTag* MakeColorMapTIFFTag(const PaletteRecord* palette);
/// An ASCII entry (ImageDescription, ImageID, or any tag) from SetBytes(text, length).
CTIFFTag* MakeASCIITIFFTag(uint16_t tag, const char* text, uint32_t length);

/// A new directory holding the entries of the image in ascending tag order.
CTopTIFFTag* BuildIfd(const TiffPageDesc& desc);
