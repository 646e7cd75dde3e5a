#pragma once

#include <cstdint>

/// The coding state of one bit plane of a JBIG image: statistics, typical-prediction memory, adaptive
/// template, the two lines above and the arithmetic coder's registers (ITU-T T.82 6.8, 6.7).
struct JBIGPlaneState {
    uint8_t reset;    ///< 1: the next stripe starts with fresh statistics and background lines above
    uint8_t ltp_prev; ///< LNTP of the previous line: 0x80 for 1, 0 for 0
    uint8_t at_count; ///< pending adaptive-template moves of the current stripe (decoder)
    int32_t at_lines[64];
    int8_t at_xs[64];
    uint8_t at_ys[64];
    uint8_t at_x; ///< current adaptive-template x offset, 0 = default position
    uint8_t at_y;
    uint8_t* above1;      ///< line y - 1 of this plane
    uint8_t* above2;      ///< line y - 2 of this plane
    uint32_t a;           ///< interval register
    uint32_t c;           ///< code register
    int32_t ct;           ///< bit count
    int32_t zeros;        ///< deferred 0x00 output bytes (encoder)
    int32_t sc;           ///< stacked 0xFF bytes (encoder)
    int32_t buffer;       ///< byte held back for carry propagation, 256 = none (encoder)
    uint8_t states[1024]; ///< per context: bit 7 the MPS, bits 0-6 the probability state

    // Decoder, lines past the stripe's coded data.
    uint8_t settled;         ///< the stripe's remaining lines all repeat the line above
    uint64_t padding_pixels; ///< pixels of this stripe decoded after its coded data ended
};
