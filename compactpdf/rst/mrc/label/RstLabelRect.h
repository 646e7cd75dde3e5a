#pragma once

#include <cstdint>

/// Bounding rectangle (all bounds inclusive) and pixel count of one label. A list of them is indexed by
/// label; entry 0 belongs to the background. A fresh entry is {width, 0, height, 0, 0}, so that an entry
/// no pixel reached keeps left > right; pixel_count 0 marks an entry that is empty or was removed.
struct RstLabelRect {
    uint32_t left;
    uint32_t right;
    uint32_t top;
    uint32_t bottom;
    uint32_t pixel_count;
};
static_assert(sizeof(RstLabelRect) == 20, "a label rectangle is five 32-bit words");
