#pragma once

#include "compactpdf/rst/framework/RstColormap.h"
#include "compactpdf/rst/framework/RstCountedHandle.h"

#include <cstdint>

class RstColorType;
class RstRoot;

/// The description of an image stream that every node answers through RstRoot::header: size, sample
/// layout, how the lines are delivered, the colour map and the colour type. Travels by value; copies share
/// the colour map through its counted handle. The colour type is a process-wide singleton, never owned.
class RstHeader {
public:
    /// How the lines of a stream are delivered (the coding field).
    enum Coding : int32_t {
        CODING_RAW = 0,          ///< raw pixel lines
        CODING_MH = 1,           ///< CCITT modified Huffman (ITU-T T.4)
        CODING_MR = 2,           ///< CCITT modified READ (ITU-T T.4)
        CODING_MMR = 3,          ///< CCITT MMR (ITU-T T.6)
        CODING_JPEG = 4,         ///< JPEG code
        CODING_JBIG = 6,         ///< JBIG code (ITU-T T.85)
        CODING_JBIG_COLOR = 7,   ///< JBIG colour code (ITU-T T.43)
        CODING_SUN_RLE = 9,      ///< Sun raster byte run-length code
        CODING_PACKBITS = 10,    ///< PackBits code
        CODING_WIN_RLE = 14,     ///< Windows bitmap RLE8 or RLE4 code
        CODING_GIF_LZW = 11,     ///< GIF LZW code
        CODING_TIFF_LZW = 12,    ///< TIFF LZW code
        CODING_PNG = 13,         ///< PNG code
        CODING_RLE_BILEVEL = 15, ///< run-length lines of a 1-bit image
        CODING_RLE_MULTI = 16,   ///< multi-valued run-length lines
        CODING_EDMICS_RLC = 21,  ///< EDMICS RLC code
    };

    /// Sample formats.
    enum SampleFormat : int32_t {
        SAMPLE_UNSIGNED = 0,
        SAMPLE_SIGNED = 1,
        SAMPLE_FLOAT = 2,
        SAMPLE_FLOAT_ALT = 3,
    };

    /// All numbers 0, no colour map, no colour type.
    RstHeader() = default;

    /// Asks node's header operation to fill the new header (the usual way to learn a node's output).
    explicit RstHeader(RstRoot* node);

    RstHeader(const RstHeader&) = default;
    RstHeader& operator=(const RstHeader&) = default;
    virtual ~RstHeader() = default;

    /// Bytes of one raw line: (width x samples x bits + 7) / 8, worked out in 64 bits; INT32_MAX when that
    /// does not fit (no buffer of that size can be had) and 0 for negative numbers.
    int32_t raw_line_bytes() const;

    int32_t width = 0;
    int32_t height = 0;
    int32_t bits_per_sample = 0;
    int32_t samples_per_pixel = 0;
    int32_t sample_format = SAMPLE_UNSIGNED;
    int32_t coding = CODING_RAW;
    /// Empty when the image has no palette.
    RstCountedHandle<RstColormap> colormap;
    /// Null when no colour type is set.
    const RstColorType* color_type = nullptr;
};
