#pragma once

#include <cstdint>

/// The head of every callback-struct image stage. A stage is a zero-filled record that begins with this
/// head; the fields after it belong to the stage. Pull stages (decoders) use callback 1 as info
/// (stage, VantleImageInfo*) and callback 2 as read line (stage, line); push stages (encoders) use
/// callback 1 as start (stage, stage header) and callback 2 as write line (stage, line). Callback 3 frees
/// the stage. Every callback answers a raster status.
struct VantleStage {
    int32_t status;
    int32_t (*callback1)(VantleStage* stage, void* arg);
    int32_t (*callback2)(VantleStage* stage, void* arg);
    int32_t (*callback3)(VantleStage* stage);
};

/// What a pull stage says of its image.
struct VantleImageInfo {
    int32_t width;
    int32_t height;
    /// Bits per pixel in the high 16 bits, pixel code in the low 16 bits (see VantlePixelCode).
    int32_t pixel_type;
    /// 0x10200 for three components in the order 0, 1, 2; 0 for one component.
    int32_t channel_order;
    /// 0: no colour map.
    int32_t colormap;
};

/// Pixel codes of the low half of a pixel-type word.
enum VantlePixelCode : int32_t {
    VANTLE_RGB = 0x08,
    VANTLE_CIELAB = 0x25,
    VANTLE_ITULAB = 0x27,
    VANTLE_YCBCR = 0x28,
    VANTLE_LSTAR = 0x47,
    VANTLE_GRAY = 0x48,
    VANTLE_GRAY_REVERSE = 0x49,
    VANTLE_CMYK = 0x60,
    VANTLE_NONE = 0xFFFF,
};

/// The stage of a constructor that failed: callbacks 1 and 2 answer the status, callback 3 frees the
/// stage and answers 1 (-2 for a null stage). Null only when even this record cannot be allocated.
VantleStage* rstCreateStatusStage(int32_t status);
