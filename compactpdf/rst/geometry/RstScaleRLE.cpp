// Run-length scalers: positions in 1/4096 of a pixel or row; products in 32 bits as the other scalers.
#include "compactpdf/rst/geometry/RstScaleRLE.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/GeometryReport_internal.h"
#include "compactpdf/rst/geometry/RstMirrorX.h"
#include "compactpdf/rst/ops/RstRLERunSet.h"
#include "compactpdf/rst/ops/RunLineCheck.h"

#include <algorithm>
#include <new>

using rstgeometry::fail;

namespace {

// Scales 1-bit run-length lines in width and height by moving run ends and merging rows, without
// unpacking pixels. The width scaler maps each source line's runs through a fixed-point factor and
// joins those that meet; the height scaler picks, repeats or merges source rows while a
// fixed-point position steps down the source. Both are pull stages: a read fetches the source
// lines it needs, has them checked, loads them as inclusive start/end runs and stores the result
// in the caller's line. The input buffer comes from initiate(), which therefore has to succeed
// before the first read. The combined factories at the end chain the two scalers in an order that
// depends on the height.
const char* width_text(RstRunRule rule) {
    switch (rule) {
    case RstRunRule::Or:
        return "RstScaleWidthRLEOR::create()";
    case RstRunRule::And:
        return "RstScaleWidthRLEAND::create()";
    default:
        return "RstScaleWidthRLENN::create()";
    }
}

// Names the rule's factory in reports, both for a refused create() and for a malformed row met
// later in next_row().
const char* height_text(RstRunRule rule) {
    switch (rule) {
    case RstRunRule::Or:
        return "RstScaleHeightRLEOR::create()";
    case RstRunRule::And:
        return "RstScaleHeightRLEAND::create()";
    default:
        return "RstScaleHeightRLENN::create()";
    }
}

// Kept apart from height_text() because a failed buffer allocation is reported under the
// constructor's name.
const char* height_buffer_text(RstRunRule rule) {
    switch (rule) {
    case RstRunRule::Or:
        return "RstScaleHeightRLEOR::RstScaleHeightRLEOR()";
    case RstRunRule::And:
        return "RstScaleHeightRLEAND::RstScaleHeightRLEAND()";
    default:
        return "RstScaleHeightRLENN::RstScaleHeightRLENN()";
    }
}

// The width test also protects the width scaler's constructor, which divides by the source width.
bool is_run_lines(const RstHeader& h) {
    return h.bits_per_sample == 1 && h.samples_per_pixel == 1 && h.coding == RstHeader::CODING_RLE_BILEVEL &&
           h.width >= 1;
}

} // namespace

// ---- width ----------------------------------------------------------------------------------------------

RstRoot* RstScaleWidthRLE::create(RstRoot* source, int32_t w, RstRunRule rule) {
    const char* text = width_text(rule);
    RstCreateGuard guard(source);
    if (dynamic_cast<RstRead*>(source) == nullptr || w == 0) {
        return fail(INVALID_PARAM, text);
    }
    const RstHeader h(source);
    // Tested before the format, so a source of any coding passes through when the width is
    // unchanged. The guard must let go first, since the caller gets the same object back.
    if (w == h.width) {
        guard.disarm();
        return source;
    }
    if (!is_run_lines(h)) {
        return fail(INVALID_DATA, text);
    }
    RstRoot* input = source;
    // A width of -W does not count as equal above, so it still gets a mirror followed by a scaler.
    // From here on w is a positive size.
    if (w < 0) {
        input = RstMirrorXRLE::create(source);
        if (input == nullptr) {
            return nullptr;
        }
        w = -w;
    }
    // A node of the rule's class.
    auto* in = static_cast<RstRead*>(input);
    const auto width = static_cast<uint32_t>(w);
    // The rule classes are unrelated pointer types, so one branch is cast to RstRead* to give the
    // conditional a common type.
    RstRead* node = rule == RstRunRule::Or ? new (std::nothrow) RstScaleWidthRLEOR(in, width)
                    : rule == RstRunRule::And
                        ? static_cast<RstRead*>(new (std::nothrow) RstScaleWidthRLEAND(in, width))
                        : new (std::nothrow) RstScaleWidthRLENN(in, width);
    return rst_create_end_node(node, guard);
}

RstScaleWidthRLE::RstScaleWidthRLE(RstRead* source, uint32_t w, RstRunRule rule)
    : RstProcess(source), m_rule(rule), m_width(w) {
    m_sourceWidth = RstHeader(source).width;
    // 4096 stands for a factor of one: 1000 pixels reduced to 250 give 1024. The 64-bit product
    // keeps w x 4096 from wrapping, and the division rounds down.
    m_scale = static_cast<uint32_t>((uint64_t{w} * 4096) / static_cast<uint32_t>(m_sourceWidth));
    // Joined runs are at least one pixel apart, so a line of w pixels holds at most (w + 1) / 2
    // runs. Each is counted as 8 bytes, with 8 more on top: w = 5 gives 3 x 8 + 8 = 32.
    m_outputLineBytes = static_cast<int>(((w + 1) >> 1) * 8 + 8);
}

void RstScaleWidthRLE::header(RstHeader& out) {
    out = RstHeader(source());
    out.width = static_cast<int32_t>(m_width);
}

bool RstScaleWidthRLE::initiate() {
    m_sourceLineBytes = source()->line_bytes();
    m_input.reset(new (std::nothrow) uint8_t[static_cast<size_t>(std::max(m_sourceLineBytes, 8))]);
    if (!m_input) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstScaleWidthRLE::RstScaleWidthRLE()");
        return false;
    }
    return true;
}

// Maps the runs one by one, keeping the latest output run open until a later one starts beyond it.
// Source ends are inclusive, while the mapped end e and currentEnd are exclusive.
int RstScaleWidthRLE::read(uint8_t* line) {
    const int n = source()->read(m_input.get());
    if (n <= 0) {
        return 0;
    }
    const int32_t count = rstops::checked_runs(m_input.get(), n, m_sourceWidth);
    if (count < 0) {
        RstEnvironment::instance()->report(this, INVALID_DATA, width_text(m_rule));
        return 0;
    }
    // Held in 64 bits so that the products below cannot overflow: position 600000 at a scale of
    // 4096 already exceeds a signed 32-bit value.
    const int64_t f = m_scale;
    const int64_t last = static_cast<int64_t>(m_width) - 1;
    std::vector<RstRLERun> out;
    bool open = false;
    int64_t currentStart = 0;
    int64_t currentEnd = 0; // exclusive
    for (const RstRLERun& r : rstops::load_runs(m_input.get(), count)) {
        const int64_t a = r.start;
        const int64_t b = r.end;
        int64_t s;
        int64_t e; // exclusive
        // Enlargement ignores the rule and rounds both edges to the nearest column, so
        // neighbouring runs share the same rounding. From 4 to 10 pixels f is 10240, and run 1..2
        // gives s = 3 and e = 8, which is columns 3..7.
        if (f > 4096) {
            s = (a * f + 2048) >> 12;
            e = ((b + 1) * f + 2048) >> 12;
        } else if (m_rule == RstRunRule::Or) {
            s = (a * f) >> 12;
            e = (b * f + 4095) >> 12;
            // A short run can map to an empty span, and OR has to keep it. At f = 1024 run 4..4
            // gives s = 1 and e = 1, so e becomes 2 and column 1 is set.
            if (e <= s) {
                e = s + 1;
            }
        } else if (m_rule == RstRunRule::And) {
            s = (a * f) >> 12;
            e = ((b + 1) * f) >> 12;
            if ((((b + 2) * f) >> 12) == e && e > 0) {
                --e;
            }
        } else {
            s = (a * f + 2048) >> 12;
            e = ((b + 1) * f + 2048) >> 12;
        }
        e = std::min(e, last + 1); // a run never leaves the line
        // A run that rounds away is dropped here. With the nearest rule at f = 1024, run 0..0
        // gives s = 0 and e = 0, while run 0..1 gives e = 1 and survives.
        if (s >= e) {
            continue;
        }
        // currentEnd is exclusive, so equality means the runs touch and must be joined; the output
        // line size counts on the gap this leaves. Comparing with the open run alone relies on
        // runs arriving from left to right.
        if (open && s <= currentEnd) {
            currentEnd = std::max(currentEnd, e);
            continue;
        }
        if (open) {
            out.push_back({static_cast<int32_t>(currentStart), static_cast<int32_t>(currentEnd - 1)});
        }
        open = true;
        currentStart = s;
        currentEnd = e;
    }
    // The last run is still open when the loop ends and has to be written here.
    if (open) {
        out.push_back({static_cast<int32_t>(currentStart), static_cast<int32_t>(currentEnd - 1)});
    }
    return rstops::store_runs(out, line);
}

// ---- height ---------------------------------------------------------------------------------------------

RstRoot* RstScaleHeightRLE::create(RstRoot* source, uint32_t h, RstRunRule rule) {
    const char* text = height_text(rule);
    RstCreateGuard guard(source);
    if (dynamic_cast<RstRead*>(source) == nullptr || h == 0) {
        return fail(INVALID_PARAM, text);
    }
    const RstHeader header(source);
    if (h == static_cast<uint32_t>(header.height)) {
        guard.disarm();
        return source;
    }
    // The height must be positive because the constructor converts it to unsigned when it derives
    // the step.
    if (!is_run_lines(header) || header.height < 1) {
        return fail(INVALID_DATA, text);
    }
    // A node of the rule's class.
    auto* in = static_cast<RstRead*>(source);
    RstRead* node = rule == RstRunRule::Or ? new (std::nothrow) RstScaleHeightRLEOR(in, h)
                    : rule == RstRunRule::And
                        ? static_cast<RstRead*>(new (std::nothrow) RstScaleHeightRLEAND(in, h))
                        : new (std::nothrow) RstScaleHeightRLENN(in, h);
    return rst_create_end_node(node, guard);
}

RstScaleHeightRLE::RstScaleHeightRLE(RstRead* source, uint32_t h, RstRunRule rule)
    : RstProcess(source), m_rule(rule), m_height(h) {
    const RstHeader header(source);
    m_width = header.width;
    // Source rows per output row in 1/4096: 5 rows reduced to 2 give 10240, and 2 rows enlarged to
    // 4 give 2048.
    m_step = static_cast<uint32_t>((uint64_t{static_cast<uint32_t>(header.height)} * 4096) / h);
    // A union can hold more runs than either of its rows, such as 0..0 with 2..2, so the source's
    // own line size may not be enough.
    m_lineBytes = std::max(source->line_bytes(), RstRLELine::max_line_size(m_width));
    restart_position();
}

// Picking a single row samples at the output row's centre, hence the half step. Merging starts at
// the top edge, because there the position marks where the covered span begins.
void RstScaleHeightRLE::restart_position() {
    m_position = (m_rule == RstRunRule::Nearest || m_step <= 4096) ? m_step / 2 : 0;
}

void RstScaleHeightRLE::header(RstHeader& out) {
    out = RstHeader(source());
    out.height = static_cast<int32_t>(m_height);
}

bool RstScaleHeightRLE::initiate() {
    m_sourceLineBytes = source()->line_bytes();
    m_input.reset(new (std::nothrow) uint8_t[static_cast<size_t>(std::max(m_sourceLineBytes, 8))]);
    if (!m_input) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, height_buffer_text(m_rule));
        return false;
    }
    return true;
}

// The source and all counters must go back together, since m_consumed is taken as the index of the
// source's next row.
void RstScaleHeightRLE::reset() {
    source()->reset();
    m_consumed = 0;
    m_produced = 0;
    m_saved.clear();
    restart_position();
}

// m_consumed rises only after a row has been read and accepted, so it stays both the number of
// rows taken and the index of the next one.
bool RstScaleHeightRLE::next_row(std::vector<RstRLERun>& runs) {
    const int n = source()->read(m_input.get());
    if (n <= 0) {
        return false;
    }
    const int32_t count = rstops::checked_runs(m_input.get(), n, m_width);
    if (count < 0) {
        RstEnvironment::instance()->report(this, INVALID_DATA, height_text(m_rule));
        return false;
    }
    runs = rstops::load_runs(m_input.get(), count);
    ++m_consumed;
    return true;
}

int RstScaleHeightRLE::read(uint8_t* line) {
    if (m_produced >= m_height) {
        return 0;
    }
    ++m_produced;
    const uint64_t p = m_position;
    const uint64_t s = m_step;
    std::vector<RstRLERun> out;
    // One source row is enough here. From 2 rows to 4 the positions 1024, 3072, 5120 and 7168
    // select rows 0, 0, 1 and 1.
    if (s <= 4096 || m_rule == RstRunRule::Nearest) {
        // Which source row: the one under the output row's centre.
        const uint32_t k = static_cast<uint32_t>(p >> 12);
        // The row has already left the source, so the copy saved by an earlier call is used. This
        // happens in enlargement; a step above 4096 moves to a new row each time.
        if (k < m_consumed) {
            out = m_saved;
        } else {
            // Nearest reduction passes over unused rows. From 9 rows to 3 the first position is
            // 6144, so row 0 is skipped and row 1 is read. Adding the count skip() returns lets
            // the next test notice a source that ended early.
            if (k > m_consumed) {
                m_consumed += static_cast<uint32_t>(source()->skip(static_cast<int>(k - m_consumed)));
            }
            if (k != m_consumed || !next_row(out)) {
                return 0;
            }
        }
        if (s <= 4096 && ((p + s) >> 12) < m_consumed) {
            m_saved = out; // the next output row shows the same source row
        }
    } else {
        // Merge every source row the output row covers.
        const uint64_t first = (p + 2048) >> 12;
        // Both bounds round to the nearest row, and one span's end is the next one's first, so no
        // row is merged twice. With 5 rows to 2, the spans are rows 0..2 and 3..4.
        const uint64_t end = (p + s + 2048) >> 12;
        // Reads up to and including row first, which becomes the starting value of the merge.
        do {
            if (!next_row(out)) {
                return 0;
            }
        } while (m_consumed <= first);
        std::vector<RstRLERun> row;
        while (m_consumed < end) {
            if (!next_row(row)) {
                break; // the covered rows run out at the last row
            }
            out = m_rule == RstRunRule::Or ? rst_run_set::unite(out, row) : rst_run_set::intersect(out, row);
        }
    }
    // Advances only after a row was obtained; the failing returns above leave the position where
    // it was.
    m_position += m_step;
    return rstops::store_runs(out, line);
}

// ---- both directions ----------------------------------------------------------------------------------

namespace {

RstRoot* scale_runs(RstRoot* source, int32_t w, int32_t h, RstRunRule rule, const char* text) {
    RstCreateGuard guard(source);
    if (dynamic_cast<RstRead*>(source) == nullptr || w == 0 || h == 0) {
        return fail(INVALID_PARAM, text);
    }
    const RstHeader header(source);
    RstRoot* node = nullptr;
    // Reducing the height first, or enlarging it last, means the width scaler handles no more
    // lines than the smaller of the two heights.
    if (static_cast<uint32_t>(h) < static_cast<uint32_t>(header.height)) {
        node = RstScaleHeightRLE::create(source, static_cast<uint32_t>(h), rule);
        // A failed first stage has already been reported; passing its null on would add a second
        // report from the next factory.
        node = node == nullptr ? nullptr : RstScaleWidthRLE::create(node, w, rule);
    } else {
        node = RstScaleWidthRLE::create(source, w, rule);
        node = node == nullptr ? nullptr : RstScaleHeightRLE::create(node, static_cast<uint32_t>(h), rule);
    }
    return node == nullptr ? nullptr : rst_create_end_node(node, guard);
}

} // namespace

RstRoot* RstScaleRLEOR::create(RstRoot* source, int32_t w, int32_t h) {
    return scale_runs(source, w, h, RstRunRule::Or, "RstScaleRLEOR::create()");
}
RstRoot* RstScaleRLEAND::create(RstRoot* source, int32_t w, int32_t h) {
    return scale_runs(source, w, h, RstRunRule::And, "RstScaleRLEAND::create()");
}
RstRoot* RstScaleRLENN::create(RstRoot* source, int32_t w, int32_t h) {
    return scale_runs(source, w, h, RstRunRule::Nearest, "RstScaleRLENN::create()");
}
