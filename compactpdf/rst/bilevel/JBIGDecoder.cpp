// The JBIG decoder: ITU-T T.82 arithmetic decoder (6.8.2, Annex D.2 procedures INITDEC, DECODE,
// RENORMD, BYTEIN) over the lowest-resolution templates with adaptive-template moves, typical
// prediction and the marker segments between stripes (6.2.6).
//
// Lines past a stripe's coded data. Once the stripe's marker has been met, BYTEIN supplies only zero
// bytes, and an encoder leaves out the bytes of any number of lines that cost it no bits (a long white
// bottom, a rule down the page). Decoding them pixel by pixel would let a few bytes cost minutes, so the
// decoder watches for the point where the rest of the stripe is fixed: the code register is 0 (with zero
// bytes coming in it stays 0, and DECODE then always answers the lower sub-interval), every context the
// line used is in state 13 (Qe 1, its own next state: the MPS with no change and no exchange, whatever A
// holds), and the line equals the two lines above. Every later line of the stripe is then the same line,
// with no register or statistics change that outlives the stripe (A and CT start afresh with the next
// stripe), so those lines are copied. Where the statistics end with the stripe (its plane's last stripe,
// or one closed by SDRST) it is enough that every context used has Qe at most 0x4000: with A at least
// 0x8000 no exchange can happen, and the next states along the MPS path (Table 24) keep both the MPS and
// that bound, so every later decision is the same MPS. Padding that does not settle within
// kMaxPaddingPixels decoded pixels is not what an encoder leaves behind (zero bytes into fresh statistics
// make noise): the stripe is taken as damaged (JBIG_PADDING_UNSETTLED) rather than decoded at that cost.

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

/// ITU-T T.82 Table 24: the one state that is its own next state after an MPS, with Qe 1.
constexpr uint8_t kSteadyState = 13;
/// Pixels of one stripe that may be decoded past its coded data before the lines settle: the code
/// register holds at most 24 bits of data when the marker is met, which renormalisation moves out within
/// 24 x 32768 pixels; settling takes a few lines more.
constexpr uint64_t kMaxPaddingPixels = uint64_t{1} << 22;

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

/// How the contexts a line used stand when the code register is 0 and only zero bytes follow.
enum class Padding {
    Steady, ///< every one in kSteadyState: the same MPS from now on, and no statistics change
    Firm,   ///< every one with Qe at most kFirmQe: the same MPS from now on; the states still move
    Open,   ///< some may still decode an LPS
};

/// Qe up to which a context can no longer exchange once the code register is 0: A - Qe >= Qe whenever
/// A >= 0x8000. Every next state after an MPS of such a state keeps to it (ITU-T T.82 Table 24).
constexpr uint16_t kFirmQe = 0x4000;

Padding padding_of(uint8_t state) {
    const int index = state & 0x7F;
    return index == kSteadyState                     ? Padding::Steady
           : jbig_probability::kQe[index] <= kFirmQe ? Padding::Firm
                                                     : Padding::Open;
}

/// Decodes the pixels of one line. With WatchPadding, answers how the contexts the line used stood when
/// they were used (the least settled of them); otherwise Padding::Open.
template <bool WatchPadding>
Padding decode_pixels(JBIGContext* c, JBIGPlaneState& s, uint8_t* line, bool threeLine) {
    const uint32_t xd = c->xd;
    const int atX = s.at_x;
    Padding least = WatchPadding ? Padding::Steady : Padding::Open;
    std::memset(line, 0, line_bytes(c));
    walk_line(
        c, s, threeLine,
        // The adaptive-template pixel: (+2, 1) by default, else at_x pixels left on this line.
        [&](uint32_t x, uint32_t h1) {
            return atX == 0 ? (h1 & 1) : pixel(line, static_cast<int64_t>(x) - atX, xd);
        },
        [&](uint32_t x, int cx) {
            if constexpr (WatchPadding) {
                least = std::max(least, padding_of(s.states[cx]));
            }
            const uint32_t pix = decode(c, s, cx);
            if (pix) {
                line[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
            }
            return pix;
        });
    return least;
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
        s.settled = 0;
        s.padding_pixels = 0;
    }
    // The list is sorted descending, so the move of the smallest line is the last.
    while (s.at_count > 0 && s.at_lines[s.at_count - 1] == static_cast<int32_t>(inStripe)) {
        --s.at_count;
        s.at_x = static_cast<uint8_t>(s.at_xs[s.at_count]);
        s.at_y = s.at_ys[s.at_count];
        s.settled = 0; // other contexts from here on
    }
    const bool threeLine = (c->options & JBIG_LRLTWO) == 0;
    const int atX = s.at_x;
    c->variant = static_cast<uint8_t>((threeLine ? 3 : 0) + (atX == 0 ? 0 : atX <= 24 ? 1 : 2));

    uint8_t* line = c->current_buffer;
    const int tpContext = threeLine ? kTpContextThreeLine : kTpContextTwoLine;
    const uint64_t nextStripe = static_cast<uint64_t>(c->l0) + c->line - inStripe;
    if (s.settled) {
        // The rest of the stripe repeats the line above; SLNTP is its context's MPS.
        if (c->options & JBIG_TPBON) {
            const uint32_t slntp = s.states[tpContext] >> 7;
            s.ltp_prev = slntp ? s.ltp_prev : static_cast<uint8_t>(s.ltp_prev ^ 0x80);
        }
        std::memcpy(line, s.above1, bytes);
    } else {
        // Past the stripe's marker only zero bytes come in: watch for the lines settling.
        const bool padding = c->state != kDecStripeOpen;
        const bool watch = padding && s.c == 0;
        // The statistics end with this stripe when it is its plane's last or SDRST closed it.
        const bool statisticsEnd = c->state == kDecImage || nextStripe >= c->yd;
        Padding least = Padding::Steady;
        bool decodePixels = true;
        if (c->options & JBIG_TPBON) {
            least = padding_of(s.states[tpContext]);
            const uint32_t slntp = decode(c, s, tpContext);
            const uint8_t ltp = slntp ? s.ltp_prev : static_cast<uint8_t>(s.ltp_prev ^ 0x80);
            s.ltp_prev = ltp;
            if (ltp == 0) {
                std::memcpy(line, s.above1, bytes);
                decodePixels = false;
            }
        }
        if (decodePixels) {
            if (watch) {
                least = std::max(least, decode_pixels<true>(c, s, line, threeLine));
                const bool fixed = least == Padding::Steady || (least == Padding::Firm && statisticsEnd);
                s.settled = fixed && s.c == 0 && std::memcmp(line, s.above1, bytes) == 0 &&
                            std::memcmp(line, s.above2, bytes) == 0;
            } else {
                decode_pixels<false>(c, s, line, threeLine);
            }
            if (padding && !s.settled) {
                s.padding_pixels += c->xd;
                if (s.padding_pixels > kMaxPaddingPixels) {
                    rstJBIGSetStatus(c, JBIG_PADDING_UNSETTLED);
                    return c->status;
                }
            }
        }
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
