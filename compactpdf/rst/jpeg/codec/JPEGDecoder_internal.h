#pragma once

// The byte input the parts of the baseline decoder share (JPEGDecoder.cpp reads the interchange syntax,
// JPEGDecoder_mcu.cpp the entropy-coded data, JPEGDecoder_restart.cpp the markers between intervals): the
// context's input buffer, refilled from its stream, or the stream byte by byte where there is no buffer.

#include "compactpdf/rst/jpeg/codec/JPEGCodec.h"

#include <cstdint>

namespace rst_jpeg_decoder {

constexpr int32_t kInBufferSize = 8192;

/// Refills the input buffer from the stream; 0 once the data has ended.
int32_t refill(JPEGCodecContext* c);

/// The next byte, or -1 at the end of the data.
inline int32_t get_byte(JPEGCodecContext* c) {
    if (c->in_buffer == nullptr) {
        return c->stream->get_byte(c->stream->handle);
    }
    if (c->in_pos >= c->in_fill && refill(c) == 0) {
        return -1;
    }
    return c->in_buffer[c->in_pos++];
}

/// A big-endian 16-bit value, or -1 at the end of the data.
inline int32_t get16(JPEGCodecContext* c) {
    const int32_t hi = get_byte(c);
    const int32_t lo = hi < 0 ? -1 : get_byte(c);
    return lo < 0 ? -1 : (hi << 8 | lo);
}

} // namespace rst_jpeg_decoder
