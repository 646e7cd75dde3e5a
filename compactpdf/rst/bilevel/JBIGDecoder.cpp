// The JBIG decoder: ITU-T T.82 arithmetic decoder (6.8.2, Annex D.2 procedures INITDEC, DECODE,
// RENORMD, BYTEIN) over the lowest-resolution templates with adaptive-template moves, typical
// prediction and the marker segments between stripes (6.2.6).

#include "compactpdf/rst/bilevel/JBIGContext.h"
#include "compactpdf/rst/bilevel/JBIGCore_internal.h"
#include "compactpdf/rst/bilevel/JBIGProbabilityTable.h"

#include <algorithm>
#include <cstring>

using namespace jbig_core;

namespace {

constexpr int kEsc = 0xFF;
constexpr int kStuff = 0x00;
constexpr int kSdnorm = 0x02;
constexpr int kSdrst = 0x03;
constexpr int kAbort = 0x04;
constexpr int kNewlen = 0x05;
constexpr int kAtmove = 0x06;
constexpr int kComment = 0x07;

int no_input(JBIGContext* c, void*) {
    rstJBIGSetStatus(c, JBIG_IO);
    return 0;
}

/// The next byte: pushed-back bytes first (the latest first), then the input function.
int read_byte(JBIGContext* c) {
    if (c->pushback_count > 0) {
        return c->pushback[--c->pushback_count];
    }
    if (c->status != 0) {
        return 0;
    }
    return c->input(c, c->user) & 0xFF;
}

void push_back(JBIGContext* c, int byte) {
    if (c->pushback_count < static_cast<int>(sizeof c->pushback)) {
        c->pushback[c->pushback_count++] = static_cast<uint8_t>(byte);
    }
}

uint32_t read_u32(JBIGContext* c) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        v = (v << 8) | static_cast<uint32_t>(read_byte(c));
    }
    return v;
}

/// BYTEIN: a code byte into bits 8-15 of the code register; after the stripe's marker only zero bits.
void byte_in(JBIGContext* c, JBIGPlaneState& s) {
    s.ct = 8;
    if (c->state != kDecStripeOpen || c->status != 0) {
        return;
    }
    const int b = read_byte(c);
    if (b != kEsc) {
        s.c |= static_cast<uint32_t>(b) << 8;
        return;
    }
    const int next = read_byte(c);
    if (next == kStuff) {
        s.c |= 0xFFu << 8;
    } else if (next == kSdnorm) {
        c->state = kDecSdnorm;
    } else if (next == kSdrst) {
        c->state = kDecImage;
    } else if (next == kAbort) {
        rstJBIGSetStatus(c, JBIG_ABORT);
    } else {
        s.c |= 0xFFu << 8;
        push_back(c, next);
    }
}

inline uint32_t decode(JBIGContext* c, JBIGPlaneState& s, int cx) {
    uint8_t& st = s.states[cx];
    const int index = st & 0x7F;
    const uint32_t mps = st >> 7;
    const uint32_t qe = jbig_probability::kQe[index];
    uint32_t pix;
    s.a -= qe;
    bool lps;
    if ((s.c >> 16) < s.a) {
        if (s.a >= 0x8000) {
            return mps;
        }
        lps = s.a < qe; // conditional exchange
    } else {
        s.c -= s.a << 16;
        lps = !(s.a < qe);
        s.a = qe;
    }
    if (lps) {
        pix = mps ^ 1u;
        const uint8_t next = jbig_probability::kNextLps[index];
        const uint32_t newMps = (next & 0x80) ? mps : (mps ^ 1u);
        st = static_cast<uint8_t>((newMps << 7) | (next & 0x7F));
    } else {
        pix = mps;
        st = static_cast<uint8_t>((mps << 7) | jbig_probability::kNextMps[index]);
    }
    do {
        if (s.ct == 0) {
            byte_in(c, s);
        }
        s.a <<= 1;
        s.c <<= 1;
        --s.ct;
    } while (s.a < 0x8000);
    if (s.ct == 0) {
        byte_in(c, s);
    }
    return pix;
}

/// Reads the marker segments that may stand between stripes (ITU-T T.82 6.2.6): NEWLEN, ATMOVE,
/// COMMENT; ABORT ends the image. Stops before anything else. Answers true when the data ended where a
/// segment could begin (the status is left alone then: whether that is an error is the caller's call).
bool read_marker_segments(JBIGContext* c) {
    while (c->status == 0) {
        const bool pushed = c->pushback_count > 0;
        const int b = read_byte(c);
        if (c->status != 0) {
            if (c->status == JBIG_IO && !pushed) {
                c->status = 0;
                return true;
            }
            return false;
        }
        if (b != kEsc) {
            push_back(c, b);
            return false;
        }
        const int code = read_byte(c);
        if (code == kAbort) {
            rstJBIGSetStatus(c, JBIG_ABORT);
            return false;
        }
        if (code == kNewlen) {
            const uint32_t yd = read_u32(c);
            if (c->status != 0) {
                return false;
            }
            if ((c->options & JBIG_VLENGTH) == 0) {
                rstJBIGSetStatus(c, JBIG_NEWLEN_WITHOUT_VLENGTH);
                return false;
            }
            c->yd = yd;
        } else if (code == kAtmove) {
            const uint32_t line = read_u32(c);
            int x = static_cast<int8_t>(read_byte(c));
            int y = read_byte(c);
            if (c->status != 0) {
                return false;
            }
            const int low = y != 0 ? -static_cast<int>(c->mx) : 0;
            if (x < low || x > static_cast<int>(c->mx)) {
                rstJBIGSetStatus(c, JBIG_BAD_AT_X);
                x = 0;
            }
            if (y > static_cast<int>(c->my)) {
                rstJBIGSetStatus(c, JBIG_BAD_AT_Y);
                y = 0;
            }
            if (c->pending_count >= JBIGContext::kMaxPendingMoves) {
                rstJBIGSetStatus(c, JBIG_TOO_MANY_MOVES);
                return false;
            }
            // Kept sorted by line, descending: the new move goes before the moves of an equal or smaller
            // line.
            int at = 0;
            while (at < c->pending_count && c->pending[at].line > static_cast<int32_t>(line)) {
                ++at;
            }
            for (int i = c->pending_count; i > at; --i) {
                c->pending[i] = c->pending[i - 1];
            }
            c->pending[at] = JBIGContext::PendingMove{static_cast<int32_t>(line), static_cast<int8_t>(x),
                                                      static_cast<uint8_t>(y)};
            ++c->pending_count;
        } else if (code == kComment) {
            uint32_t length = read_u32(c);
            while (length-- > 0 && c->status == 0) {
                read_byte(c);
            }
        } else {
            push_back(c, code);
            push_back(c, kEsc);
            return false;
        }
    }
    return false;
}

/// Reads the marker segments after the end marker of the stripe that ends before line stripeEnd. The
/// data may end there only when no stripe has to follow: in a single plane whose height (as announced, or
/// as NEWLEN gave it) ends within this stripe, or whose height is unknown (0xFFFFFFFF, which only VLENGTH
/// allows): the image then ends with this stripe. Otherwise the stream is cut: an I/O failure at once,
/// rather than after the rest of the stripe has been made up from padding.
void read_segments_after_stripe(JBIGContext* c, uint64_t stripeEnd) {
    if (!read_marker_segments(c)) {
        return;
    }
    if (c->p == 1 && (c->yd == 0xFFFFFFFFu || c->yd <= stripeEnd)) {
        c->yd = static_cast<uint32_t>(std::min<uint64_t>({stripeEnd, c->yd, 0xFFFFFFFEu}));
        return;
    }
    rstJBIGSetStatus(c, JBIG_IO);
}

/// Reads the end marker of a stripe whose data did not end in it.
void read_stripe_end(JBIGContext* c) {
    const int b = read_byte(c);
    if (c->status != 0) {
        return;
    }
    if (b != kEsc) {
        rstJBIGSetStatus(c, JBIG_NO_MARKER);
        return;
    }
    const int code = read_byte(c);
    if (code == kSdnorm) {
        c->state = kDecSdnorm;
    } else if (code == kSdrst) {
        c->state = kDecImage;
    } else if (code == kAbort) {
        rstJBIGSetStatus(c, JBIG_ABORT);
    } else {
        push_back(c, code);
        push_back(c, kEsc);
        rstJBIGSetStatus(c, JBIG_BAD_STATE);
    }
}

void decode_pixels(JBIGContext* c, JBIGPlaneState& s, uint8_t* line, bool threeLine) {
    const uint32_t xd = c->xd;
    const int atX = s.at_x;
    std::memset(line, 0, line_bytes(c));
    walk_line(
        c, s, threeLine,
        // The adaptive-template pixel: (+2, 1) by default, else at_x pixels left on this line.
        [&](uint32_t x, uint32_t h1) {
            return atX == 0 ? (h1 & 1) : pixel(line, static_cast<int64_t>(x) - atX, xd);
        },
        [&](uint32_t x, int cx) {
            const uint32_t pix = decode(c, s, cx);
            if (pix) {
                line[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
            }
            return pix;
        });
}

} // namespace

int rstJBIGDecInit(JBIGContext* c, int profile, int versionMajor, int versionMinor, size_t size) {
    if (versionMajor != 1 || versionMinor != 4 || size != sizeof(JBIGContext)) {
        return rstJBIGSetStatus(c, JBIG_BAD_VERSION);
    }
    init_record(c, profile);
    c->state = kDecInit;
    c->input = no_input;
    c->output = nullptr;
    c->user = nullptr;
    return 0;
}

int rstJBIGDecSetInput(JBIGContext* c, JBIGContext::Input input, void* user) {
    if (c->status == 0 && allowed(c, kDecInit)) {
        c->input = input != nullptr ? input : no_input;
        c->user = user;
    }
    return c->status;
}

int rstJBIGDecReadHeader(JBIGContext* c) {
    if (c->status != 0 || !allowed(c, kDecInit)) {
        return c->status;
    }
    uint8_t bih[20];
    for (uint8_t& b : bih) {
        b = static_cast<uint8_t>(read_byte(c));
    }
    if (c->status != 0) {
        return c->status;
    }
    auto u32 = [&](int at) {
        return (static_cast<uint32_t>(bih[at]) << 24) | (static_cast<uint32_t>(bih[at + 1]) << 16) |
               (static_cast<uint32_t>(bih[at + 2]) << 8) | bih[at + 3];
    };
    c->dl = bih[0];
    c->d = bih[1];
    c->p = bih[2];
    c->fill = bih[3];
    c->xd = u32(4);
    c->yd = u32(8);
    c->l0 = u32(12);
    c->mx = bih[16];
    c->my = bih[17];
    c->order = bih[18];
    c->options = bih[19];
    c->state = kDecHeader;
    return check_header(c);
}

int rstJBIGDecBeginImage(JBIGContext* c) {
    if (c->status != 0 || !allowed(c, kDecInit | kDecHeader)) {
        return c->status;
    }
    if (c->state == kDecInit && check_header(c) != 0) {
        return c->status;
    }
    c->state = kDecImage;
    read_marker_segments(c);
    return c->status;
}

int rstJBIGDecLine(JBIGContext* c, uint8_t* pixels) {
    if (c->status != 0 || !allowed(c, kDecSdnorm | kDecImage | kDecStripeOpen)) {
        return c->status;
    }
    if (c->line >= c->yd || c->plane >= c->p) {
        return 0;
    }
    if (c->line == 0) {
        c->state = kDecImage;
    }
    JBIGPlaneState& s = c->planes[c->plane];
    const uint32_t bytes = line_bytes(c);
    const uint32_t inStripe = c->line % c->l0;
    if (inStripe == 0) {
        if (s.reset) {
            s.ltp_prev = 0x80;
            s.at_x = 0;
            s.at_y = 0;
            std::memset(s.states, 0, sizeof s.states);
            std::memset(s.above1, 0, bytes);
            std::memset(s.above2, 0, bytes);
        }
        c->state = kDecStripeOpen;
        s.c = 0;
        s.ct = 0;
        byte_in(c, s);
        s.c <<= 8;
        byte_in(c, s);
        s.c <<= 8;
        byte_in(c, s);
        s.a = 0x10000;
        // The moves read before this stripe are its own.
        s.at_count = c->pending_count;
        for (int i = 0; i < c->pending_count; ++i) {
            s.at_lines[i] = c->pending[i].line;
            s.at_xs[i] = c->pending[i].x;
            s.at_ys[i] = c->pending[i].y;
        }
        c->pending_count = 0;
    }
    // The list is sorted descending, so the move of the smallest line is the last.
    while (s.at_count > 0 && s.at_lines[s.at_count - 1] == static_cast<int32_t>(inStripe)) {
        --s.at_count;
        s.at_x = static_cast<uint8_t>(s.at_xs[s.at_count]);
        s.at_y = s.at_ys[s.at_count];
    }
    const bool threeLine = (c->options & JBIG_LRLTWO) == 0;
    const int atX = s.at_x;
    c->variant = static_cast<uint8_t>((threeLine ? 3 : 0) + (atX == 0 ? 0 : atX <= 24 ? 1 : 2));

    uint8_t* line = c->current_buffer;
    bool decodePixels = true;
    if (c->options & JBIG_TPBON) {
        const uint32_t slntp = decode(c, s, threeLine ? kTpContextThreeLine : kTpContextTwoLine);
        const uint8_t ltp = slntp ? s.ltp_prev : static_cast<uint8_t>(s.ltp_prev ^ 0x80);
        s.ltp_prev = ltp;
        if (ltp == 0) {
            std::memcpy(line, s.above1, bytes);
            decodePixels = false;
        }
    }
    if (decodePixels) {
        decode_pixels(c, s, line, threeLine);
    }
    std::memcpy(pixels, line, bytes);

    if (c->state == kDecStripeOpen && c->status == 0) {
        // An early look at the stripe's end marker.
        const int b = read_byte(c);
        if (c->status == 0) {
            if (b == kEsc) {
                const int code = read_byte(c);
                if (code == kSdnorm) {
                    c->state = kDecSdnorm;
                } else if (code == kSdrst) {
                    c->state = kDecImage;
                } else {
                    push_back(c, code);
                    push_back(c, b);
                }
            } else {
                push_back(c, b);
            }
        }
    }
    const bool markerMet = c->state == kDecSdnorm || c->state == kDecImage;
    const uint64_t nextStripe = static_cast<uint64_t>(c->l0) + c->line - inStripe;
    const bool stripeEnds = inStripe == c->l0 - 1 || c->line == c->yd - 1;
    // Once a stripe's marker is met, the data that follows belongs to the next stripe (of this plane or the
    // next) or is a NEWLEN: reading on now finds a new height, or a cut stream, at once rather than after
    // this stripe's remaining lines have been made from padding.
    if (markerMet && !stripeEnds &&
        (nextStripe < c->yd || (c->options & JBIG_VLENGTH) != 0 || c->plane + 1 < c->p)) {
        read_segments_after_stripe(c, nextStripe);
    }
    if (stripeEnds) {
        if (c->state == kDecStripeOpen) {
            read_stripe_end(c);
        }
        if (c->line != c->yd - 1) {
            read_segments_after_stripe(c, static_cast<uint64_t>(c->line) + 1);
        }
    }
    if (c->status != 0) {
        return c->status;
    }
    advance(c);
    return c->status;
}

int rstJBIGDecFinish(JBIGContext* c) {
    if (c->status != 0 || !allowed(c, kDecSdnorm | kDecImage | kDecStripeOpen)) {
        return c->status;
    }
    if (c->state == kDecStripeOpen) {
        read_stripe_end(c);
    }
    if (c->status == 0) {
        c->state = kDecFinished;
    }
    return c->status;
}
