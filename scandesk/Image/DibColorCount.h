#pragma once
// Colour-table size of a device-independent bitmap header.

#include <cstdint>

#include "platform/base/WinGdiTypes.h"

/// For a 12-byte core header: 2, 16 or 256 for 1, 4 or 8 bits, else 0. Otherwise the used-colour
/// count when not 0, else the same rule on the bit count. 0 for null.
int32_t DibColorCount(const BITMAPINFOHEADER* header);
