#pragma once
// Process-wide per-pixel-type values and one image setting, kept for the image classes.

#include <cstdint>

/// Address of the value for pixel type 1..9 (all 0 at first use); null for other types.
int32_t* PixelTypeTable_Entry(int32_t type);
/// Stores the value of pixel type 1..9; other types are ignored.
void PixelTypeTable_Set(int32_t type, int32_t value);
void ImageSetting_Set(int32_t value);
int32_t ImageSetting_Get();
