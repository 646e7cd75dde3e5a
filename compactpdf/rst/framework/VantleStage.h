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
    /// VANTLE_ORDER_DEFAULT for the components in their natural order; the four VANTLE_ORDER_*4 codes
    /// describe pixels of four samples.
    int32_t channel_order;
    /// A planar colour map of 3 x 256 bytes (256 reds, then 256 greens, then 256 blues) owned by whoever
    /// filled the record, or null when the pixels are not indices.
    const uint8_t* colormap;
};

/// Channel-order codes of VantleImageInfo.
enum VantleChannelOrder : int32_t {
    VANTLE_ORDER_DEFAULT = 0x00010200,
    VANTLE_ORDER_012X4 = 0x010200FF,
    VANTLE_ORDER_210X4 = 0x020100FF,
    VANTLE_ORDER_X012_4 = static_cast<int32_t>(0xFF010200),
    VANTLE_ORDER_X210_4 = static_cast<int32_t>(0xFF020100),
};

/// The start record of the JBIG encoder stages: the image description of a VantleImageInfo, then the
/// value the writer passes on (the T.43 resolution, 0 for T.85), the coding flag word and three reserved
/// words (0).
struct VantleCodingHeader {
    int32_t width;
    int32_t height;
    int32_t pixel_type;
    int32_t channel_order;
    const uint8_t* colormap;
    int32_t value;
    int32_t coding_flags;
    int32_t reserved[3];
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
