// The JBIG encoder: ITU-T T.82 arithmetic encoder (6.8.2, Annex D.1 procedures ENCODE, CODELPS,
// CODEMPS, RENORME, BYTEOUT, FLUSH) over the lowest-resolution templates, with typical prediction.

#include "compactpdf/rst/bilevel/JBIGContext.h"
#include "compactpdf/rst/bilevel/JBIGCore_internal.h"
#include "compactpdf/rst/bilevel/JBIGProbabilityTable.h"

#include <cstring>

using namespace jbig_core;

namespace {

void discard_output(JBIGContext*, int, void*) {}

/// The gate every arithmetic-coder byte passes: 0x00 bytes are held back until a nonzero byte follows
/// (so a stripe never ends with them), 0xFF gets a stuffed 0x00.
void emit(JBIGContext* c, JBIGPlaneState& s, int byte) {
    if (byte == 256 || byte < 0) {
        return;
    }
    if (byte == 0) {
        ++s.zeros;
        return;
    }
    for (; s.zeros > 0; --s.zeros) {
        c->output(c, 0, c->user);
    }
    c->output(c, byte, c->user);
    if (byte == 0xFF) {
        c->output(c, 0, c->user);
    }
}

void byte_out(JBIGContext* c, JBIGPlaneState& s) {
    const uint32_t temp = s.c >> 19;
    if (temp > 0xFF) {
        // Carry into the held byte; the stacked 0xFF bytes become 0x00.
        emit(c, s, s.buffer == 256 ? 256 : (s.buffer + 1) & 0xFF);
        for (; s.sc > 0; --s.sc) {
            emit(c, s, 0);
        }
        s.buffer = static_cast<int32_t>(temp & 0xFF);
    } else if (temp == 0xFF) {
        ++s.sc;
    } else {
        emit(c, s, s.buffer);
        for (; s.sc > 0; --s.sc) {
            emit(c, s, 0xFF);
        }
        s.buffer = static_cast<int32_t>(temp);
    }
    s.c &= 0x7FFFF;
    s.ct = 8;
}

inline void encode(JBIGContext* c, JBIGPlaneState& s, int cx, uint32_t pix) {
    uint8_t& st = s.states[cx];
    const int index = st & 0x7F;
    const uint32_t mps = st >> 7;
    const uint32_t qe = jbig_probability::kQe[index];
    s.a -= qe;
    if (pix == mps) {
        if (s.a >= 0x8000) {
            return;
        }
        if (s.a < qe) { // conditional exchange
            s.c += s.a;
            s.a = qe;
        }
        st = static_cast<uint8_t>((mps << 7) | jbig_probability::kNextMps[index]);
    } else {
        if (s.a >= qe) {
            s.c += s.a;
            s.a = qe;
        }
        const uint8_t next = jbig_probability::kNextLps[index];
        const uint32_t newMps = (next & 0x80) ? mps : (mps ^ 1u);
        st = static_cast<uint8_t>((newMps << 7) | (next & 0x7F));
    }
    do {
        s.a <<= 1;
        s.c <<= 1;
        if (--s.ct == 0) {
            byte_out(c, s);
        }
    } while (s.a < 0x8000);
}

void flush(JBIGContext* c, JBIGPlaneState& s) {
    uint32_t temp = (s.a - 1 + s.c) & 0xFFFF0000u;
    s.c = temp < s.c ? temp + 0x8000 : temp;
    s.c <<= s.ct;
    if (s.c & 0x8000000u) {
        emit(c, s, s.buffer == 256 ? 256 : (s.buffer + 1) & 0xFF);
        for (; s.sc > 0; --s.sc) {
            emit(c, s, 0);
        }
    } else {
        emit(c, s, s.buffer);
        for (; s.sc > 0; --s.sc) {
            emit(c, s, 0xFF);
        }
    }
    emit(c, s, static_cast<int>((s.c >> 19) & 0xFF));
    emit(c, s, static_cast<int>((s.c >> 11) & 0xFF));
    s.buffer = 256;
}

/// Codes the pixels of the line in the two-line (threeLine false) or three-line template.
void code_pixels(JBIGContext* c, JBIGPlaneState& s, const uint8_t* line, bool threeLine) {
    const uint32_t xd = c->xd;
    walk_line(
        c, s, threeLine, [](uint32_t, uint32_t h1) { return h1 & 1; },
        [&](uint32_t x, int cx) {
            const uint32_t pix = pixel(line, x, xd);
            encode(c, s, cx, pix);
            return pix;
        });
}

} // namespace

int rstJBIGEncInit(JBIGContext* c, int profile, int versionMajor, int versionMinor, size_t size) {
    if (versionMajor != 1 || versionMinor != 4 || size != sizeof(JBIGContext)) {
        return rstJBIGSetStatus(c, JBIG_BAD_VERSION);
    }
    init_record(c, profile);
    c->state = kEncInit;
    c->output = discard_output;
    c->input = nullptr;
    c->user = nullptr;
    return 0;
}

namespace {
constexpr int kSetterStates = 0xC001;
}

int rstJBIGEncSetSize(JBIGContext* c, uint32_t xd, uint32_t yd) {
    if (c->status == 0 && allowed(c, kSetterStates)) {
        c->xd = xd;
        c->yd = yd;
    }
    return c->status;
}

int rstJBIGEncSetStripeLines(JBIGContext* c, uint32_t l0) {
    if (c->status == 0 && allowed(c, kSetterStates)) {
        c->l0 = l0;
    }
    return c->status;
}

int rstJBIGEncSetPlanes(JBIGContext* c, int planes) {
    if (c->status == 0 && allowed(c, kSetterStates)) {
        c->p = static_cast<uint8_t>(planes);
    }
    return c->status;
}

int rstJBIGEncSetMX(JBIGContext* c, int mx) {
    if (c->status == 0 && allowed(c, kSetterStates)) {
        c->mx = static_cast<uint8_t>(mx);
    }
    return c->status;
}

int rstJBIGEncSetOrder(JBIGContext* c, int order) {
    if (c->status == 0 && allowed(c, kSetterStates)) {
        c->order = static_cast<uint8_t>(order);
    }
    return c->status;
}

int rstJBIGEncSetOptions(JBIGContext* c, int options) {
    if (c->status == 0 && allowed(c, kSetterStates)) {
        c->options = static_cast<uint8_t>(options);
    }
    return c->status;
}

int rstJBIGEncSetOutput(JBIGContext* c, JBIGContext::Output output, void* user) {
    if (c->status == 0 && allowed(c, kSetterStates)) {
        c->output = output != nullptr ? output : discard_output;
        c->user = user;
    }
    return c->status;
}

int rstJBIGEncStart(JBIGContext* c) {
    if (c->status != 0 || !allowed(c, kEncInit) || check_header(c) != 0) {
        return c->status;
    }
    // The bi-level image header (ITU-T T.82 6.2): DL D P fill XD YD L0 MX MY order options.
    const uint8_t bih[20] = {c->dl,
                             c->d,
                             c->p,
                             0,
                             static_cast<uint8_t>(c->xd >> 24),
                             static_cast<uint8_t>(c->xd >> 16),
                             static_cast<uint8_t>(c->xd >> 8),
                             static_cast<uint8_t>(c->xd),
                             static_cast<uint8_t>(c->yd >> 24),
                             static_cast<uint8_t>(c->yd >> 16),
                             static_cast<uint8_t>(c->yd >> 8),
                             static_cast<uint8_t>(c->yd),
                             static_cast<uint8_t>(c->l0 >> 24),
                             static_cast<uint8_t>(c->l0 >> 16),
                             static_cast<uint8_t>(c->l0 >> 8),
                             static_cast<uint8_t>(c->l0),
                             c->mx,
                             c->my,
                             c->order,
                             c->options};
    for (uint8_t b : bih) {
        c->output(c, b, c->user);
    }
    if (c->status == 0) {
        c->state = kEncStarted;
    }
    return c->status;
}

int rstJBIGEncBeginImage(JBIGContext* c) {
    if (c->status != 0 || !allowed(c, kEncInit | kEncStarted)) {
        return c->status;
    }
    if (c->state == kEncInit && check_header(c) != 0) {
        return c->status;
    }
    c->state = kEncImage;
    return c->status;
}

int rstJBIGEncLine(JBIGContext* c, const uint8_t* pixels) {
    if (c->status != 0 || !allowed(c, kEncStripeClosed | kEncImage | kEncStripeOpen)) {
        return c->status;
    }
    if (c->line >= c->yd || c->plane >= c->p) {
        return 0;
    }
    if (c->line == 0) {
        c->state = kEncImage;
    }
    JBIGPlaneState& s = c->planes[c->plane];
    const uint32_t bytes = line_bytes(c);
    const bool stripeBegins = c->line % c->l0 == 0;
    if (stripeBegins) {
        if (s.reset) {
            s.ltp_prev = 0x80;
            s.at_x = 0;
            s.at_y = 0;
            std::memset(s.states, 0, sizeof s.states);
            std::memset(s.above1, 0, bytes);
            std::memset(s.above2, 0, bytes);
        }
        s.a = 0x10000;
        s.c = 0;
        s.ct = 11;
        s.zeros = 0;
        s.sc = 0;
        s.buffer = 256;
        c->state = kEncStripeOpen;
    }
    const bool threeLine = (c->options & JBIG_LRLTWO) == 0;
    c->variant = threeLine ? 3 : 0;

    uint8_t* line = c->current_buffer;
    std::memcpy(line, pixels, bytes);
    if (c->xd % 8 != 0) {
        line[bytes - 1] &= static_cast<uint8_t>(0xFF << (8 - c->xd % 8));
    }

    bool codePixels = true;
    if (c->options & JBIG_TPBON) {
        const uint8_t ltp = std::memcmp(line, s.above1, bytes) == 0 ? 0 : 0x80;
        encode(c, s, threeLine ? kTpContextThreeLine : kTpContextTwoLine, ltp == s.ltp_prev ? 1u : 0u);
        s.ltp_prev = ltp;
        codePixels = ltp != 0;
    }
    if (codePixels) {
        code_pixels(c, s, line, threeLine);
    }

    const bool stripeEnds = c->line % c->l0 == c->l0 - 1 || c->line == c->yd - 1;
    if (stripeEnds && c->state == kEncStripeOpen) {
        flush(c, s);
        // SDNORM (ITU-T T.82 6.2.6.1) bypasses the output gate.
        c->output(c, 0xFF, c->user);
        c->output(c, 0x02, c->user);
        c->state = kEncStripeClosed;
    }
    advance(c);
    return c->status;
}

int rstJBIGEncFinish(JBIGContext* c) {
    if (c->status != 0 || !allowed(c, kEncStripeClosed | kEncImage | kEncStripeOpen)) {
        return c->status;
    }
    if (c->state == kEncStripeOpen) {
        // The image ended inside a stripe: close it, so that the lines coded in it can be decoded.
        flush(c, c->planes[c->plane]);
        c->output(c, 0xFF, c->user);
        c->output(c, 0x02, c->user);
    }
    if (c->p == 1 && c->line > 0 && c->line < c->yd && (c->options & JBIG_VLENGTH) != 0) {
        // NEWLEN (ITU-T T.82 6.2.6.2) with the height actually coded, after the last stripe's SDNORM and
        // followed by an empty stripe's SDNORM, as T.85 decoders (jbigkit's among them) expect it.
        const uint8_t newlen[8] = {0xFF,
                                   0x05,
                                   static_cast<uint8_t>(c->line >> 24),
                                   static_cast<uint8_t>(c->line >> 16),
                                   static_cast<uint8_t>(c->line >> 8),
                                   static_cast<uint8_t>(c->line),
                                   0xFF,
                                   0x02};
        for (uint8_t b : newlen) {
            c->output(c, b, c->user);
        }
    }
    c->state = kEncFinished;
    return c->status;
}
