/*
 * Scales 8-bit rasters by area mean, with one kind of node for the width and one for the height,
 * counting positions in 1/4096 of a source pixel or row. An output sample is the mean of the
 * source samples under a footprint one step long, weighted by their overlap. The width node lays
 * out its footprints once in initiate(), and read() applies them to every line. The height node
 * works out one footprint per read() and keeps the last source row, since the next footprint may
 * start inside it. The create() functions pick the node by comparing sizes.
 */
#include "compactpdf/rst/geometry/RstScaleProjection.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/GeometryReport_internal.h"
#include "compactpdf/rst/geometry/ProjectionKernels_internal.h"
#include "compactpdf/rst/geometry/RstScaleHeightIAR.h"
#include "compactpdf/rst/geometry/RstScaleWidthIAR.h"
#include "compactpdf/rst/geometry/ScaleForms_internal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

using namespace rstgeometry;

namespace {
// Widens to 64 bits first, because the absolute value of the smallest int32_t does not fit in 32
// bits. Widths may be negative to ask for mirroring, so size checks go by this value.
int64_t magnitude(int32_t w) {
    return std::llabs(static_cast<long long>(w));
}

/// Accepts the widths a projection scaler of this kind serves: no smaller (enlarging) or no larger
/// (reducing) than the source's. An enlargement keeps a footprint of at least 1/4096 source pixel, the
/// step's precision: a wider output would have footprints of width 0.
template <RstProjectionKind Kind> auto right_direction(int32_t newWidth) {
    // A source 3 pixels wide may grow to 12288, where the step is 12288 / 12288 = 1; at 12289 the
    // step would truncate to 0 and initiate() would divide by it. An unchanged width passes for
    // both kinds.
    return [newWidth](const RstHeader& h) {
        return Kind == RstProjectionKind::Enlarge
                   ? magnitude(newWidth) >= h.width && magnitude(newWidth) <= (int64_t{h.width} << 12)
                   : magnitude(newWidth) <= h.width;
    };
}
} // namespace

// Allocates the line buffer and computes one footprint per output pixel. For 5 pixels reduced to 2
// the step is 20480 / 2 = 10240. Pixel 0 covers 0 to 10240: offset 0, first 4096, end 2, last
// 2048. Pixel 1 covers 10240 to 20480: offset 2, first 2048, end 5, last 0. In both, the weights
// add up to the step, which is the divisor of the mean.
template <RstProjectionKind Kind> bool RstScaleWidthProjection<Kind>::initiate() {
    const size_t p = static_cast<size_t>(m_pixelBytes);
    // The line, its repeated last pixel, and room for the tap groups' 16-byte reads past it (weight 0).
    const size_t lineBytes =
        static_cast<size_t>(m_inputWidth) * p + p + 12 * rst_projection::kMaxTapGroups + 16;
    m_line.reset(new (std::nothrow) uint8_t[lineBytes]());
    if (!m_line) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstScaleWidthPP::RstScaleWidthPP()");
        return false;
    }
    try {
        m_table.resize(m_outputWidth);
    } catch (const std::bad_alloc&) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY,
                                           Kind == RstProjectionKind::Enlarge
                                               ? "RstScaleWidthPPE::RstScaleWidthPPE()"
                                               : "RstScaleWidthPPR::make_table()");
        return false;
    }
    const int64_t full = static_cast<int64_t>(m_inputWidth) << 12;
    // The division truncates towards zero for either sign, so the footprints together cannot run
    // past the line: 2 pixels enlarged to 3 give 8192 / 3 = 2730, and the third footprint ends at
    // 8190. A negative request yields a negative step, which selects the mirrored layout below.
    m_step = full / m_requestedWidth;
    const int64_t s = m_step;
    const int64_t span = s < 0 ? -s : s;
    for (uint32_t i = 0; i < m_outputWidth; ++i) {
        // Footprint [low, low + |s|) of output pixel i; mirrored footprints run from the right edge.
        const int64_t low = s > 0 ? static_cast<int64_t>(i) * s : full + static_cast<int64_t>(i + 1) * s;
        const int64_t high = low + span;
        Footprint& fp = m_table[i];
        if (Kind == RstProjectionKind::Enlarge) {
            // An enlarging footprint is at most one pixel long and so touches two pixels at most;
            // offset is in bytes here, and first is the left pixel's share in 4096ths. With step
            // 2730, output pixel 1 starts 1366 before the pixel edge, so first is 1366 x 4096 /
            // 2730 = 2049. Pixel 0 would get 6145 and is capped at 4096, meaning the left pixel
            // alone.
            fp.offset = static_cast<int32_t>(low >> 12) * m_pixelBytes;
            const int64_t toEdge = 4096 - (low & 4095);
            fp.first = static_cast<int32_t>(std::min<int64_t>(4096, toEdge * 4096 / span));
        } else {
            // For a reduction, offset and end are pixel indexes, not bytes, and first and last are
            // overlaps in 1/4096 pixel. The rightmost footprint can have end equal to the input
            // width with last 0, which names the extra pixel that read() appends.
            fp.offset = static_cast<int32_t>(low >> 12);
            fp.first = static_cast<int32_t>(4096 - (low & 4095));
            fp.end = static_cast<int32_t>(high >> 12);
            fp.last = static_cast<int32_t>(high & 4095);
        }
    }
    return build_taps();
}

// Recasts the footprints as tap lists of equal length for colour_tap_sums(). Returning true with
// m_tapGroups at 0 is a normal outcome that leaves read() on its per-pixel loops. It needs m_step
// and m_table, so it runs at the end of initiate().
template <RstProjectionKind Kind> bool RstScaleWidthProjection<Kind>::build_taps() {
    m_tapGroups = 0;
    const int64_t span = m_step < 0 ? -m_step : m_step;
    if (Kind != RstProjectionKind::Reduce || m_pixelBytes != 3 || !rst_projection::MeanDivider(span).fast() ||
        !rst_projection::colour_tap_sums_available()) {
        return true;
    }
    int32_t taps = 1;
    for (const Footprint& fp : m_table) {
        // The pixel at end counts as a tap even if its weight is 0. In the 5 to 2 example the
        // footprints need 3 and 4 taps, which makes one group of four.
        taps = std::max(taps, fp.end - fp.offset + 1);
    }
    const int groups = (taps + 3) / 4;
    if (groups > rst_projection::kMaxTapGroups) {
        return true; // wide footprints keep the per-pixel loop
    }
    const size_t n = m_table.size();
    try {
        m_tapOffsets.assign(n, 0);
        // The widest footprint sets the group count for the whole line, so narrower ones are
        // padded with zero weights.
        m_tapWeights.assign(n * 8 * static_cast<size_t>(groups), 0);
    } catch (const std::bad_alloc&) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstScaleWidthPPR::make_table()");
        return false;
    }
    m_tapSums.reset(new (std::nothrow) uint32_t[3 * n + 1]);
    if (!m_tapSums) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstScaleWidthPPR::make_table()");
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        const Footprint& fp = m_table[i];
        m_tapOffsets[i] = static_cast<uint32_t>(fp.offset) * 3;
        // first x the first pixel, 4096 x each inner pixel, last x the pixel at end (as reduce_line sums).
        int32_t weights[4 * rst_projection::kMaxTapGroups] = {};
        weights[0] = fp.first;
        for (int32_t t = 1; t < fp.end - fp.offset; ++t) {
            weights[t] = 4096;
        }
        // A reducing footprint is at least 4096 long, so end is beyond offset and this weight does
        // not land on the first tap.
        weights[fp.end - fp.offset] += fp.last;
        int16_t* out = &m_tapWeights[i * 8 * static_cast<size_t>(groups)];
        for (int t = 0; t < 4 * groups; ++t) {
            // Each group takes 8 values, its four weights written twice in a row: tap 5 goes to
            // out[9] and out[13]. No weight exceeds 4096, so the narrowing to 16 bits loses
            // nothing.
            out[8 * (t / 4) + t % 4] = static_cast<int16_t>(weights[t]);
            out[8 * (t / 4) + t % 4 + 4] = static_cast<int16_t>(weights[t]);
        }
    }
    // Set last, because a nonzero count sends read() down the tap path, which needs all three
    // arrays above.
    m_tapGroups = groups;
    return true;
}

namespace {

/// One reduced line of P-byte pixels: each footprint's weighted sum in 32 bits, then its rounded mean.
template <int P, class Footprint>
void reduce_line(const uint8_t* buf, const std::vector<Footprint>& table,
                 const rst_projection::MeanDivider& mean, uint8_t* out) {
    // Samples 10, 20, 30 under the footprint with weights 4096, 4096, 2048 sum to 184320, and
    // divided by the step 10240 that gives 18. Callers must have checked mean.fast(), since the
    // sums are held in 32 bits.
    for (const Footprint& fp : table) {
        const uint8_t* first = buf + static_cast<size_t>(fp.offset) * P;
        const uint8_t* end = buf + static_cast<size_t>(fp.end) * P;
        uint32_t sum[P];
        for (int c = 0; c < P; ++c) {
            sum[c] = static_cast<uint32_t>(fp.first) * first[c];
        }
        for (const uint8_t* x = first + P; x < end; x += P) {
            for (int c = 0; c < P; ++c) {
                sum[c] += 4096u * x[c];
            }
        }
        // A zero last weight adds nothing, and the pixel it names is the repeated one at worst.
        for (int c = 0; c < P; ++c) {
            *out++ = mean(sum[c] + static_cast<uint32_t>(fp.last) * end[c]);
        }
    }
}

} // namespace

template <RstProjectionKind Kind> int RstScaleWidthProjection<Kind>::read(uint8_t* line) {
    const size_t p = static_cast<size_t>(m_pixelBytes);
    uint8_t* buf = m_line.get();
    // The length is compared before the read because m_line was sized from the input width; a
    // source with longer lines would write past it. A mismatch or a short read ends in 0.
    if (m_sourceLineBytes != m_inputWidth * p || source()->read(buf) != static_cast<int>(m_sourceLineBytes)) {
        return 0;
    }
    // One repeated pixel after the line, so a footprint ending exactly on the edge may name it.
    std::memcpy(buf + m_sourceLineBytes, buf + m_sourceLineBytes - p, p);
    const int64_t span = m_step < 0 ? -m_step : m_step;
    if (Kind == RstProjectionKind::Reduce) {
        const rst_projection::MeanDivider mean(span);
        if (m_tapGroups != 0) {
            rst_projection::colour_tap_sums(buf, m_tapOffsets.data(), m_tapWeights.data(), m_tapGroups,
                                            m_tapSums.get(), m_outputWidth);
            rst_projection::finish_sums(m_tapSums.get(), mean, line, m_outputLineBytes);
            return static_cast<int>(m_outputLineBytes);
        }
        // Passing the pixel size as a template argument gives the sample loops a fixed length.
        // Other sizes, and spans that fast() refuses, go on to the 64-bit loop below.
        if (mean.fast() && (p == 1 || p == 3 || p == 4)) {
            if (p == 1) {
                reduce_line<1>(buf, m_table, mean, line);
            } else if (p == 3) {
                reduce_line<3>(buf, m_table, mean, line);
            } else {
                reduce_line<4>(buf, m_table, mean, line);
            }
            return static_cast<int>(m_outputLineBytes);
        }
    }
    uint8_t* out = line;
    for (const Footprint& fp : m_table) {
        for (size_t c = 0; c < p; ++c) {
            if (Kind == RstProjectionKind::Enlarge) {
                // For the last source pixel, b comes from the repeated pixel, so the access stays
                // inside the line buffer. With a = 0, b = 100 and first = 2049 the result is (100
                // x 2047 + 2048) >> 12 = 50.
                const int32_t a = buf[static_cast<size_t>(fp.offset) + c];
                const int32_t b = buf[static_cast<size_t>(fp.offset) + p + c];
                *out++ = fp.first == 4096
                             ? static_cast<uint8_t>(a)
                             : static_cast<uint8_t>((a * fp.first + b * (4096 - fp.first) + 2048) >> 12);
            } else {
                // Same weighted sum as reduce_line(), but in 64 bits. The quotient is kept in
                // 4096ths and then rounded: 184320 x 4096 / 10240 = 73728, and adding 2048 and
                // shifting gives 18.
                int64_t sum = static_cast<int64_t>(fp.first) * buf[static_cast<size_t>(fp.offset) * p + c];
                for (int32_t x = fp.offset + 1; x < fp.end; ++x) {
                    sum += 4096 * static_cast<int64_t>(buf[static_cast<size_t>(x) * p + c]);
                }
                if (fp.last != 0) {
                    sum += static_cast<int64_t>(fp.last) * buf[static_cast<size_t>(fp.end) * p + c];
                }
                *out++ = static_cast<uint8_t>((2048 + sum * 4096 / span) >> 12);
            }
        }
    }
    return static_cast<int>(m_outputLineBytes);
}

template <RstProjectionKind Kind>
template <class Node>
RstRoot* RstScaleWidthProjection<Kind>::create_layout(RstRoot* source, int32_t newWidth, int32_t samples,
                                                      const char* text) {
    // One-sample input with a colour map is refused because its samples are palette indexes, and
    // the mean of two indexes is not the index of the mean colour.
    return create_width_form(
        source, newWidth, text, right_direction<Kind>(newWidth),
        [samples](const RstHeader& h) { return raw_pixels(h, 8, samples) && !(samples == 1 && h.colormap); },
        [newWidth](RstRead* reader) { return new (std::nothrow) Node(reader, newWidth); });
}

// The member bodies live in this source file, so both kinds are instantiated here for users of the
// header. create_layout() is a template of its own and is instantiated by the create() calls
// below.
template class RstScaleWidthProjection<RstProjectionKind::Enlarge>;
template class RstScaleWidthProjection<RstProjectionKind::Reduce>;

RstRoot* RstScaleWidthPPE::create(RstRoot* source, int32_t newWidth) {
    return create_width_front<RstScaleWidthPPE8, RstScaleWidthPPE24, RstScaleWidthPPE32>(
        source, newWidth, "RstScaleWidthPPE::create()",
        right_direction<RstProjectionKind::Enlarge>(newWidth));
}
RstRoot* RstScaleWidthPPE8::create(RstRoot* source, int32_t newWidth) {
    return create_layout<RstScaleWidthPPE8>(source, newWidth, 1, "RstScaleWidthPPE8::create()");
}
RstRoot* RstScaleWidthPPE24::create(RstRoot* source, int32_t newWidth) {
    return create_layout<RstScaleWidthPPE24>(source, newWidth, 3, "RstScaleWidthPPE24::create()");
}
RstRoot* RstScaleWidthPPE32::create(RstRoot* source, int32_t newWidth) {
    return create_layout<RstScaleWidthPPE32>(source, newWidth, 4, "RstScaleWidthPPE32::create()");
}
RstRoot* RstScaleWidthPPR::create(RstRoot* source, int32_t newWidth) {
    return create_width_front<RstScaleWidthPPR8, RstScaleWidthPPR24, RstScaleWidthPPR32>(
        source, newWidth, "RstScaleWidthPPR::create()", right_direction<RstProjectionKind::Reduce>(newWidth));
}
RstRoot* RstScaleWidthPPR8::create(RstRoot* source, int32_t newWidth) {
    return create_layout<RstScaleWidthPPR8>(source, newWidth, 1, "RstScaleWidthPPR8::create()");
}
RstRoot* RstScaleWidthPPR24::create(RstRoot* source, int32_t newWidth) {
    return create_layout<RstScaleWidthPPR24>(source, newWidth, 3, "RstScaleWidthPPR24::create()");
}
RstRoot* RstScaleWidthPPR32::create(RstRoot* source, int32_t newWidth) {
    return create_layout<RstScaleWidthPPR32>(source, newWidth, 4, "RstScaleWidthPPR32::create()");
}

RstRoot* RstScaleWidthPP::create(RstRoot* source, int32_t newWidth) {
    if (source == nullptr || newWidth == 0) {
        RstCreateGuard guard(source);
        return fail(INVALID_PARAM, "RstScaleWidthPP::create()");
    }
    // From width 100, a request for 100 or more, or for -100, takes the enlarging node; 40 and -25
    // take the reducing node; 25 divides evenly and takes the whole-factor node with factor 4.
    // That factor is unsigned and cannot express mirroring, hence the test for a negative width.
    const RstHeader h(source);
    if (magnitude(newWidth) >= h.width) {
        return RstScaleWidthPPE::create(source, newWidth);
    }
    if (newWidth < 0 || h.width % newWidth != 0) {
        return RstScaleWidthPPR::create(source, newWidth);
    }
    return RstScaleWidthIAR::create(source, static_cast<uint32_t>(h.width / newWidth));
}

template <RstProjectionKind Kind>
RstScaleHeightProjection<Kind>::RstScaleHeightProjection(RstRead* source, uint32_t newHeight)
    : RstScaleHeight(source, newHeight) {
    // The slots form a ring, letting read() hold several source rows at once. m_current marks the
    // slot of the row read last.
    m_row.reset(new (std::nothrow) uint8_t[static_cast<size_t>(kRowSlots) * (m_lineBytes + 1)]);
    m_current = m_row.get();
    m_sum.reset(new (std::nothrow) int64_t[m_lineBytes + 1]);
    m_sum32.reset(new (std::nothrow) uint32_t[m_lineBytes + 1]);
    if (!m_row || !m_sum || !m_sum32) {
        // Dropping m_row makes a failure of any of the three allocations show as a null m_row.
        m_row.reset();
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstScaleHeightPP::RstScaleHeightPP()");
    }
}

template <RstProjectionKind Kind> void RstScaleHeightProjection<Kind>::prepare() {
    m_step = default_step();
    m_position = 0;
}

// Makes m_current hold source row index, reading it if needed. Rows come forward only, so index
// must not lie before the row already held.
template <RstProjectionKind Kind> bool RstScaleHeightProjection<Kind>::bring_row(int64_t index) {
    if (static_cast<int64_t>(m_consumed) > index) {
        return true; // the buffer holds it
    }
    // Consecutive read() calls leave the gap at 0, since a footprint starts either in the row last
    // read or in the one right after it. The skip covers a position that has moved further ahead.
    const int64_t gap = index - m_consumed;
    if (gap > 0) {
        const int skipped = source()->skip(static_cast<int>(gap));
        m_consumed += static_cast<uint32_t>(skipped > 0 ? skipped : 0);
    }
    if (source()->read(m_current) != static_cast<int>(m_lineBytes)) {
        return false;
    }
    ++m_consumed;
    return true;
}

template <RstProjectionKind Kind> int RstScaleHeightProjection<Kind>::read(uint8_t* line) {
    if (m_produced >= m_outputHeight) {
        return 0;
    }
    ++m_produced;
    const int64_t s = m_step;
    const int64_t low = m_position;
    const int64_t high = low + s;
    const int expected = static_cast<int>(m_lineBytes);
    if (Kind == RstProjectionKind::Enlarge) {
        // An enlarging footprint is at most one row high, so it lies in row k or crosses once into
        // the next. Row k is copied out first because the read of the next row overwrites
        // m_current.
        const int64_t k = low >> 12;
        if (!bring_row(k)) {
            return 0;
        }
        std::memcpy(line, m_current, m_lineBytes);
        // A footprint that ends exactly on a row boundary takes nothing from the next row, which
        // is then left unread for the following call.
        if (k < (high >> 12) && (high & 4095) != 0) {
            if (source()->read(m_current) != expected) {
                return 0;
            }
            ++m_consumed;
            // Share of row k in 4096ths, from the distance to the next row boundary. With step
            // 2730 and low 2730 that distance is 1366, so the weight is 1366 x 4096 / 2730 = 2049
            // and the next row gets 2047.
            const int64_t weight = ((((low + 4095) >> 12) << 12) - low) * 4096 / s;
            const uint8_t* next = m_current;
            for (uint32_t b = 0; b < m_lineBytes; ++b) {
                line[b] = static_cast<uint8_t>((line[b] * weight + next[b] * (4096 - weight) + 2048) >> 12);
            }
        }
    } else if (rst_projection::MeanDivider mean(s); mean.fast()) {
        // Spans below 2^21 keep every sum under 255 x 2^21: 32-bit sums and the reciprocal.
        if (!bring_row(low >> 12)) {
            return 0;
        }
        // Source rows low >> 12 (weight 4096 - (low & 4095)), the inner ones (4096), and the one high
        // ends in (high & 4095) when that is not 0.
        const int count = static_cast<int>((high >> 12) - (low >> 12)) + ((high & 4095) != 0 ? 1 : 0);
        // With step 10240 and low 10240, the footprint runs from row 2 to the start of row 5:
        // count is 3 and the weights are 2048, 4096, 4096. A single row, or more rows than there
        // are slots, goes to the running sums below.
        if (count >= 2 && count <= kRowSlots && mean.single_precision()) {
            const uint8_t* rows[kRowSlots];
            uint32_t weights[kRowSlots];
            const size_t slotBytes = static_cast<size_t>(m_lineBytes) + 1;
            size_t slot = static_cast<size_t>(m_current - m_row.get()) / slotBytes;
            rows[0] = m_current;
            weights[0] = static_cast<uint32_t>(4096 - (low & 4095));
            for (int k = 1; k < count; ++k) {
                // Each row gets its own slot so that all of them are still intact when
                // mean_of_rows() runs. m_current follows along, leaving the last row in place for
                // the next footprint.
                slot = (slot + 1) % kRowSlots;
                uint8_t* next = m_row.get() + slot * slotBytes;
                if (source()->read(next) != expected) {
                    return 0;
                }
                ++m_consumed;
                m_current = next;
                rows[k] = next;
                weights[k] =
                    k == count - 1 && (high & 4095) != 0 ? static_cast<uint32_t>(high & 4095) : 4096u;
            }
            rst_projection::mean_of_rows(rows, weights, count, mean, line, m_lineBytes);
            // This branch returns by itself, so it must advance the position here as the common
            // exit does.
            m_position += s;
            return expected;
        }
        uint32_t* sum = m_sum32.get();
        // row points at the same slot as m_current, so each read below replaces the data under it.
        // The first row must therefore enter the sums before the loop starts.
        const uint8_t* row = m_current;
        rst_projection::start_sums(row, static_cast<uint32_t>(4096 - (low & 4095)), sum, m_lineBytes);
        for (int64_t r = (low >> 12) + 1; r < (high >> 12); ++r) {
            if (source()->read(m_current) != expected) {
                return 0;
            }
            ++m_consumed;
            rst_projection::add_sums(row, 4096, sum, m_lineBytes);
        }
        if ((high & 4095) != 0) {
            if (source()->read(m_current) != expected) {
                return 0;
            }
            ++m_consumed;
            rst_projection::add_sums(row, static_cast<uint32_t>(high & 4095), sum, m_lineBytes);
        }
        rst_projection::finish_sums(sum, mean, line, m_lineBytes);
    } else {
        // Spans that fast() refuses take the same steps with 64-bit sums and a true division.
        if (!bring_row(low >> 12)) {
            return 0;
        }
        int64_t* sum = m_sum.get();
        const uint8_t* row = m_current;
        const int64_t firstWeight = 4096 - (low & 4095);
        for (uint32_t b = 0; b < m_lineBytes; ++b) {
            sum[b] = row[b] * firstWeight;
        }
        for (int64_t r = (low >> 12) + 1; r < (high >> 12); ++r) {
            if (source()->read(m_current) != expected) {
                return 0;
            }
            ++m_consumed;
            for (uint32_t b = 0; b < m_lineBytes; ++b) {
                sum[b] += row[b] * int64_t{4096};
            }
        }
        if ((high & 4095) != 0) {
            if (source()->read(m_current) != expected) {
                return 0;
            }
            ++m_consumed;
            for (uint32_t b = 0; b < m_lineBytes; ++b) {
                sum[b] += row[b] * (high & 4095);
            }
        }
        for (uint32_t b = 0; b < m_lineBytes; ++b) {
            line[b] = static_cast<uint8_t>((2048 + sum[b] * 4096 / s) >> 12);
        }
    }
    // Reached only after a complete line; a failed read returns earlier and leaves the position
    // where it was.
    m_position += s;
    return expected;
}

template <RstProjectionKind Kind>
template <class Node>
RstRoot* RstScaleHeightProjection<Kind>::create_node(RstRoot* source, uint32_t newHeight, const char* text) {
    const auto rightDirection = [newHeight](const RstHeader& h) {
        const uint32_t height = static_cast<uint32_t>(h.height);
        return Kind == RstProjectionKind::Enlarge ? newHeight >= height : newHeight <= height;
    };
    // Every byte of a line is averaged on its own, so one node class serves any sample count and
    // no per-depth forms are needed, unlike for the width.
    return create_height_form(
        source, newHeight, text, rightDirection, raw_8bit_lines,
        [newHeight](RstRead* reader) { return new (std::nothrow) Node(reader, newHeight); });
}

template class RstScaleHeightProjection<RstProjectionKind::Enlarge>;
template class RstScaleHeightProjection<RstProjectionKind::Reduce>;

RstRoot* RstScaleHeightPPE::create(RstRoot* source, uint32_t newHeight) {
    return create_node<RstScaleHeightPPE>(source, newHeight, "RstScaleHeightPPE::create()");
}
RstRoot* RstScaleHeightPPR::create(RstRoot* source, uint32_t newHeight) {
    return create_node<RstScaleHeightPPR>(source, newHeight, "RstScaleHeightPPR::create()");
}

RstRoot* RstScaleHeightPP::create(RstRoot* source, uint32_t newHeight) {
    if (source == nullptr || newHeight == 0) {
        RstCreateGuard guard(source);
        return fail(INVALID_PARAM, "RstScaleHeightPP::create()");
    }
    // From height 100, 250 takes the enlarging node, 30 the reducing node, and 25 the whole-factor
    // node with factor 4.
    const uint32_t height = static_cast<uint32_t>(RstHeader(source).height);
    if (height < newHeight) {
        return RstScaleHeightPPE::create(source, newHeight);
    }
    if (height > newHeight) {
        if (height % newHeight != 0) {
            return RstScaleHeightPPR::create(source, newHeight);
        }
        return RstScaleHeightIAR::create(source, height / newHeight);
    }
    // An unchanged height needs no node, so the caller gets its own source back.
    return source;
}
