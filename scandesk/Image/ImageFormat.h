#pragma once
// How the rows of an image data block are laid out, and which part of an image it covers.

#include <cstdint>

struct PaletteRecord;

struct ImageFormat {
    int32_t pixelType;
    int32_t bytesPerRow;
    int32_t bytesPerPixel;
    int32_t sampleOffset;   // bytes between the samples of one pixel (types 7-9)
    PaletteRecord* palette; // a palette block, or null; not owned by the format
};

/// A block covers columns left..right - 1 and rows top..bottom - 1 of an image of the given size.
struct ImageBounds {
    int32_t imageWidth;
    int32_t imageHeight;
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

/// bytes per row x (bottom - top) + 1: the smallest buffer for the rows of the bounds.
uint32_t ImageBufferSize(const ImageBounds& bounds, int32_t bytesPerRow);
