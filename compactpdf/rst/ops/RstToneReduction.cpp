/*
 * Reduces 8-bit grey images to two levels in four ways: a fixed threshold packed to 1 bit, a fixed
 * threshold kept at 8 bits, Floyd-Steinberg error diffusion to 1 bit, and a threshold derived from
 * the histogram. The factories test the source and build nodes that work line by line; the two
 * 1-bit nodes need initiate() before read() for their buffers. The histogram form counts first and
 * then places the 8-bit threshold node on top of the histogram node. Error diffusion carries state
 * from row to row, so its rows must be produced in order from the top.
 */
#include "compactpdf/rst/ops/RstToneReduction.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/ops/RstHistogram.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Reports against no node, since the factories that call it fail before one exists.
bool report(int32_t status, const char* text) {
    RstEnvironment::instance()->report(nullptr, status, text);
    return false;
}

// Leaves the sample format open; the factories that need unsigned samples test it themselves.
bool is_plain_grey8(const RstHeader& h) {
    return h.bits_per_sample == 8 && h.samples_per_pixel == 1 && !h.colormap &&
           h.coding == RstHeader::CODING_RAW && h.width >= 1;
}

/// One share of an error in sixteenths, rounded to the nearest integer with halves away from zero.
inline int32_t share(int32_t weight, int32_t e) {
    // The two branches mirror each other: weight 7 gives 78 >> 4 = 4 for e = 10 and -78 / 16 = -4
    // for e = -10. An arithmetic shift of -78 would round down to -5 and bias negative errors.
    return e >= 0 ? (weight * e + 8) >> 4 : (weight * e - 8) / 16;
}

} // namespace

// ---- threshold to 1 bit ------------------------------------------------------------------------------

RstRoot* RstConvertBits8To1Threshold::create(RstRoot* source, uint32_t threshold) {
    constexpr const char* kText = "RstConvertBits8To1Threshold::create()";
    RstCreateGuard guard(source);
    auto* reader = dynamic_cast<RstRead*>(source);
    // Pixels are set when greater than the threshold, so with 255 no pixel could be set; 254 is
    // the highest value that still separates anything.
    if (reader == nullptr || threshold > 254) {
        report(INVALID_PARAM, kText);
        return nullptr;
    }
    const RstHeader h(source);
    // A 1-bit source is already in the output form and is handed back itself, with the threshold
    // unused. The guard is disarmed because the caller gets source as the result.
    if (h.bits_per_sample == 1) {
        guard.disarm();
        return source;
    }
    if (!is_plain_grey8(h) || h.sample_format != RstHeader::SAMPLE_UNSIGNED) {
        report(INVALID_DATA, kText);
        return nullptr;
    }
    return rst_create_end(
        new (std::nothrow) RstConvertBits8To1Threshold(reader, static_cast<uint8_t>(threshold)), guard);
}

RstConvertBits8To1Threshold::RstConvertBits8To1Threshold(RstRead* source, uint8_t threshold)
    : RstProcess(source), m_threshold(threshold) {
    const RstHeader h(source);
    m_width = h.width;
    // Rounded up to whole bytes: 10 pixels take 2 bytes.
    m_outputBytes = (m_width + 7) / 8;
}

void RstConvertBits8To1Threshold::header(RstHeader& out) {
    out = RstHeader(source());
    out.bits_per_sample = 1;
}

bool RstConvertBits8To1Threshold::initiate() {
    m_sourceLineBytes = source()->line_bytes();
    // Room for whole groups of eight; the tail beyond the line stays 0 so padding bits come out 0.
    const size_t room = static_cast<size_t>(std::max(m_sourceLineBytes, m_outputBytes * 8));
    m_sourceLine.reset(new (std::nothrow) uint8_t[room]());
    if (!m_sourceLine) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY,
                                           "RstConvertBits8To1Threshold::initiate()");
        return false;
    }
    return true;
}

int RstConvertBits8To1Threshold::read(uint8_t* line) {
    // A source line with fewer bytes than pixels gives 0 on every call, before the source is read.
    if (m_sourceLineBytes < m_width || source()->read(m_sourceLine.get()) != m_sourceLineBytes) {
        return 0;
    }
    const uint8_t* in = m_sourceLine.get();
    const uint8_t t = m_threshold;
    const int whole = m_width / 8;
    for (int i = 0; i < whole; ++i) {
        const uint8_t* p = in + 8 * i;
        // The leftmost pixel goes to the top bit. With t = 127, the pixels 200, 100, 128 and five
        // zeros give bits 7 and 5, which is 0xA0.
        line[i] = static_cast<uint8_t>((p[0] > t) << 7 | (p[1] > t) << 6 | (p[2] > t) << 5 | (p[3] > t) << 4 |
                                       (p[4] > t) << 3 | (p[5] > t) << 2 | (p[6] > t) << 1 | (p[7] > t));
    }
    // The remaining pixels are aligned to the top of a last byte: at width 10 they use bits 7 and
    // 6, and the six bits below stay 0.
    if (m_width % 8 != 0) {
        uint8_t byte = 0;
        for (int k = 0; k < m_width % 8; ++k) {
            byte = static_cast<uint8_t>(byte | ((in[8 * whole + k] > t) << (7 - k)));
        }
        line[whole] = byte;
    }
    return m_outputBytes;
}

// ---- two-level reduction at 8 bits -------------------------------------------------------------------

RstRoot* RstReduceTone256To2Threshold::create(RstRoot* source, uint8_t threshold, uint8_t low, uint8_t high) {
    constexpr const char* kText = "RstReduceTone256To2Threshold::create()";
    RstCreateGuard guard(source);
    auto* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr) {
        report(INVALID_PARAM, kText);
        return nullptr;
    }
    if (!is_plain_grey8(RstHeader(source))) {
        report(INVALID_DATA, kText);
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstReduceTone256To2Threshold(reader, threshold, low, high),
                          guard);
}

// The comparison is done once per grey value, so read() is a plain lookup. With threshold 40 the
// values 0 to 40 map to low and 41 to 255 to high; low may be the larger of the two, which inverts
// the result. The loop counter is an int because a uint8_t could not reach 256.
RstReduceTone256To2Threshold::RstReduceTone256To2Threshold(RstRead* source, uint8_t threshold, uint8_t low,
                                                           uint8_t high)
    : RstProcess(source), m_lineBytes(source->line_bytes()) {
    m_samples = RstHeader(source).width;
    for (int v = 0; v < 256; ++v) {
        m_table[v] = v > threshold ? high : low;
    }
}

// Reads straight into the caller's line and maps it in place, so no buffer is needed. Bytes after
// the last pixel stay as the source delivered them, and the full source line size is returned.
int RstReduceTone256To2Threshold::read(uint8_t* line) {
    if (m_lineBytes < m_samples || source()->read(line) != m_lineBytes) {
        return 0;
    }
    for (int i = 0; i < m_samples; ++i) {
        line[i] = m_table[line[i]];
    }
    return m_lineBytes;
}

// ---- Floyd-Steinberg -----------------------------------------------------------------------------------

RstRoot* RstConvertBits8To1EDType1::create(RstRoot* source) {
    constexpr const char* kText = "RstConvertBits8To1EDType1::create()";
    RstCreateGuard guard(source);
    auto* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr) {
        report(INVALID_PARAM, kText);
        return nullptr;
    }
    const RstHeader h(source);
    // Nothing is left to diffuse in a 1-bit source, so it is returned unchanged, with the guard
    // disarmed.
    if (h.bits_per_sample == 1) {
        guard.disarm();
        return source;
    }
    if (!is_plain_grey8(h)) {
        report(INVALID_DATA, kText);
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstConvertBits8To1EDType1(reader), guard);
}

RstConvertBits8To1EDType1::RstConvertBits8To1EDType1(RstRead* source) : RstProcess(source) {
    const RstHeader h(source);
    m_width = h.width;
    m_height = h.height;
}

void RstConvertBits8To1EDType1::header(RstHeader& out) {
    out = RstHeader(source());
    out.bits_per_sample = 1;
}

bool RstConvertBits8To1EDType1::initiate() {
    m_sourceLineBytes = source()->line_bytes();
    m_sourceLine.reset(new (std::nothrow) uint8_t[static_cast<size_t>(std::max(m_sourceLineBytes, m_width))]);
    if (!m_sourceLine) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstConvertBits8To1ED::initiate()");
        return false;
    }
    // The vectors signal lack of memory by throwing, unlike the nothrow new above, so the
    // exception is turned into a report here. Each row has one spare entry on either side for
    // errors pushed past the edges, and the zeros mean that the first row starts without inherited
    // error.
    try {
        m_current.assign(static_cast<size_t>(m_width) + 2, 0);
        m_next.assign(static_cast<size_t>(m_width) + 2, 0);
    } catch (const std::bad_alloc&) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstConvertBits8To1EDType1::initiate()");
        return false;
    }
    return true;
}

int RstConvertBits8To1EDType1::read(uint8_t* line) {
    if (m_lineCounter >= m_height) {
        return 0;
    }
    if (m_sourceLineBytes < m_width || source()->read(m_sourceLine.get()) != m_sourceLineBytes) {
        return 0;
    }
    // Counted only after a complete source line has arrived, so a failed read does not use up a
    // row.
    ++m_lineCounter;
    const int out = line_bytes();
    std::memset(line, 0, static_cast<size_t>(out));
    const uint8_t* in = m_sourceLine.get();
    int32_t* cur = m_current.data() + 1; // cur[x] is column x; cur[-1] and cur[width] are spare
    int32_t* nxt = m_next.data() + 1;
    // Runs left to right because each pixel must already hold the error of its left neighbour.
    // Values of 128 and more become a set bit, and the error left is the distance to 255,
    // otherwise the distance to 0. Errors that land in the spare entries are dropped.
    for (int x = 0; x < m_width; ++x) {
        int32_t e = in[x] + cur[x];
        if (e >= 128) {
            line[x >> 3] = static_cast<uint8_t>(line[x >> 3] | (0x80 >> (x & 7)));
            e -= 255;
        }
        // The fourth share is what remains instead of a rounded sixteenth, so the parts add up to
        // e exactly. A pixel of 100 without inherited error spreads 44, 19, 31 and 6; a pixel of
        // 200 has e = -55 and spreads -24, -10, -17 and -4.
        const int32_t right = share(7, e);
        const int32_t belowLeft = share(3, e);
        const int32_t below = share(5, e);
        cur[x + 1] += right;
        nxt[x - 1] += belowLeft;
        nxt[x] += below;
        nxt[x + 1] += e - right - belowLeft - below;
    }
    // The used row is cleared before the swap, so it returns as an empty next row while the errors
    // collected for the row below become current. Clearing m_current after the swap would wipe
    // those errors.
    std::fill(m_current.begin(), m_current.end(), 0);
    m_current.swap(m_next);
    return out;
}

// Skipped rows are fully computed into a scratch line, because their errors feed the rows after
// them; moving the source alone would change the later output. The count ends early at the first
// row that cannot be read.
int RstConvertBits8To1EDType1::skip(int n) {
    if (n <= 0) {
        return 0;
    }
    if (m_scratch.size() < static_cast<size_t>(line_bytes())) {
        m_scratch.resize(static_cast<size_t>(line_bytes()));
    }
    int skipped = 0;
    while (skipped < n && read(m_scratch.data()) > 0) {
        ++skipped;
    }
    return skipped;
}

// Both error rows are cleared along with the counter, or a second pass would start with errors
// left over from the first.
void RstConvertBits8To1EDType1::reset() {
    source()->reset();
    m_lineCounter = 0;
    std::fill(m_current.begin(), m_current.end(), 0);
    std::fill(m_next.begin(), m_next.end(), 0);
}

RstRoot* RstBinarize::EDFloyd::binarize(RstRoot* source) const {
    return RstConvertBits8To1EDType1::create(source);
}

RstBinarize::BinarizeCommand* RstBinarize::EDFloyd::clone() const {
    return new RstBinarize::EDFloyd;
}

// ---- threshold from the histogram ------------------------------------------------------------------

uint32_t RstReduceTone256To2ThresholdByHist::threshold_of(const std::vector<uint32_t>& counts,
                                                          uint64_t pixels) {
    // A moving window of three levels (two at the ends), the mean rounded.
    uint32_t smooth[256];
    // counts needs 256 entries. Counts of 3, 6 and 4 at levels 0 to 2 smooth to 9 / 2 + 0.5 = 5 at
    // level 0 and to 13 / 3 + 0.5, cut to 4, at level 1. The 64-bit sum keeps three large counts
    // from wrapping.
    for (int i = 0; i < 256; ++i) {
        const int lo = std::max(0, i - 1);
        const int hi = std::min(255, i + 1);
        uint64_t sum = 0;
        for (int k = lo; k <= hi; ++k) {
            sum += counts[static_cast<size_t>(k)];
        }
        smooth[i] = static_cast<uint32_t>(static_cast<double>(sum) / (hi - lo + 1) + 0.5);
    }
    // Looks for the highest point among the dark levels 0 to 40; on a tie the darker level stays.
    int peak = 0;
    for (int i = 1; i <= 40; ++i) {
        if (smooth[i] > smooth[peak]) {
            peak = i;
        }
    }
    // The searches below run from the peak to 39 and would have nothing to look at.
    if (peak == 40) {
        return 40;
    }
    // Both limits are cut to whole numbers, and a level must lie strictly below both. One million
    // pixels give a pixelLimit of 10000; below 100 pixels it is 0, no level can qualify, and the
    // answer is 40.
    const uint32_t pixelLimit = static_cast<uint32_t>(0.01 * static_cast<double>(pixels));
    const uint32_t peakLimit = static_cast<uint32_t>(0.2 * smooth[peak]);
    auto below_limits = [&](int j) { return smooth[j] < pixelLimit && smooth[j] < peakLimit; };
    // First choice is a valley after the peak: lower than the level before and not higher than the
    // one after. In a run 900, 300, 50, 50, 400 the first 50 is the candidate. j + 1 reaches 40 at
    // most.
    for (int j = peak; j <= 39; ++j) {
        const bool falling = j == 0 || smooth[j] < smooth[j - 1];
        if (falling && smooth[j + 1] >= smooth[j] && below_limits(j)) {
            return static_cast<uint32_t>(j);
        }
    }
    // Without a qualifying valley, for instance when the curve keeps falling, the first level
    // under both limits is taken.
    for (int j = peak; j <= 39; ++j) {
        if (below_limits(j)) {
            return static_cast<uint32_t>(j);
        }
    }
    return 40;
}

RstRoot* RstReduceTone256To2ThresholdByHist::create(RstRoot* source) {
    constexpr const char* kText = "RstReduceTone256To2ThresholdByHist::create()";
    RstCreateGuard guard(source);
    if (dynamic_cast<RstRead*>(source) == nullptr) {
        report(INVALID_PARAM, kText);
        return nullptr;
    }
    const RstHeader h(source);
    if (!is_plain_grey8(h) || h.sample_format != RstHeader::SAMPLE_UNSIGNED) {
        report(INVALID_DATA, kText);
        return nullptr;
    }
    // The counts are used as soon as create() returns, because the threshold has to be known
    // before the reduction node can be built.
    RstHistogramDataList list;
    RstRoot* histogram = RstHistogram::create(source, &list);
    if (histogram == nullptr || list.empty()) {
        return nullptr;
    }
    // Widened before multiplying so that a large image does not wrap. A negative height counts as
    // 0 pixels, which makes threshold_of() answer 40.
    const uint64_t pixels = static_cast<uint64_t>(h.width) * static_cast<uint64_t>(std::max(h.height, 0));
    const uint32_t threshold = threshold_of(list[0].counts, pixels);
    // The cast loses nothing, as threshold_of() answers 40 at most. The histogram node, not
    // source, becomes the input; levels up to the threshold turn 0 and the rest 255.
    RstRoot* node = RstReduceTone256To2Threshold::create(histogram, static_cast<uint8_t>(threshold), 0, 255);
    if (node != nullptr) {
        guard.disarm();
    }
    return node;
}
