#pragma once

// What the JBIG encoder and decoder share inside the core.

#include "compactpdf/rst/bilevel/JBIGContext.h"

#include <cstdint>

namespace jbig_core {

// Encoder states.
inline constexpr int kEncInit = 0x8001;
inline constexpr int kEncStarted = 0x8002;
inline constexpr int kEncStripeClosed = 0x8004;
inline constexpr int kEncImage = 0x8008;
inline constexpr int kEncStripeOpen = 0x8010;
inline constexpr int kEncFinished = 0x8020;
// Decoder states.
inline constexpr int kDecInit = 0x4001;
inline constexpr int kDecHeader = 0x4002;
inline constexpr int kDecSdnorm = 0x4004;
inline constexpr int kDecImage = 0x4008; // also: a stripe closed by SDRST
inline constexpr int kDecStripeOpen = 0x4010;
inline constexpr int kDecFinished = 0x4020;

// Contexts in which typical prediction codes SLNTP (ITU-T T.82 6.8.2.8).
inline constexpr int kTpContextTwoLine = 0x195;
inline constexpr int kTpContextThreeLine = 0x0E5;

/// True when the state has no bit outside allowed; otherwise status 3 is stored.
inline bool allowed(JBIGContext* c, int allowedStates) {
    if ((c->state & ~allowedStates) != 0) {
        rstJBIGSetStatus(c, JBIG_BAD_STATE);
        return false;
    }
    return true;
}

/// Sets every field to its initial value (the record was zeroed by the caller or is re-initialised).
void init_record(JBIGContext* c, int profile);

/// The header checks in their order; the first failure is stored.
int check_header(JBIGContext* c);

/// Moves to the next line: rotates the line buffers, counts the line, and at a stripe's end chooses
/// the next plane and stripe (ITU-T T.82 plane order with SMID).
void advance(JBIGContext* c);

/// Bytes of one line.
inline uint32_t line_bytes(const JBIGContext* c) {
    return (c->xd + 7) / 8;
}

/// Pixel x of line (0 outside 0..XD-1).
inline uint32_t pixel(const uint8_t* line, int64_t x, uint32_t xd) {
    if (x < 0 || x >= static_cast<int64_t>(xd)) {
        return 0;
    }
    return (line[x >> 3] >> (7 - (x & 7))) & 1u;
}

/// Walks the pixels of one line of plane state s with the two-line (threeLine false) or three-line
/// template. For each x, at(x, h1) answers the adaptive-template pixel (h1 & 1 at its default position)
/// and pixel(x, cx) codes or decodes pixel x in context cx and answers it.
template <class At, class Pixel>
inline void walk_line(const JBIGContext* c, const JBIGPlaneState& s, bool threeLine, At at, Pixel pixelAt) {
    const uint32_t xd = c->xd;
    const uint8_t* l1 = s.above1;
    const uint8_t* l2 = s.above2;
    uint32_t h0 = 0;
    uint32_t h1 = (pixel(l1, 0, xd) << 1) | pixel(l1, 1, xd);
    uint32_t h2 = pixel(l2, 0, xd);
    for (uint32_t x = 0; x < xd; ++x) {
        h1 = (h1 << 1) | pixel(l1, static_cast<int64_t>(x) + 2, xd);
        const uint32_t a = at(x, h1);
        int cx;
        if (threeLine) {
            h2 = (h2 << 1) | pixel(l2, static_cast<int64_t>(x) + 1, xd);
            cx = static_cast<int>((h0 & 0x3) | (a << 2) | (((h1 >> 1) & 0xF) << 3) | ((h2 & 0x7) << 7));
        } else {
            cx = static_cast<int>((h0 & 0xF) | (a << 4) | (((h1 >> 1) & 0x1F) << 5));
        }
        const uint32_t pix = pixelAt(x, cx);
        h0 = (h0 << 1) | pix;
    }
}

} // namespace jbig_core
