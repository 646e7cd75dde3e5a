/*
 * Turns source lines into simpler ones by per-pixel tests: Lab samples become two-valued 8-bit
 * samples, and 32-bit labels become either packed bits or bilevel runs. In each class create()
 * checks the source header before building the node, and initiate() must then succeed before
 * read(), because it records the source line length and allocates the line buffer. A read() pulls
 * one source line into that buffer and converts it into the caller's line, returning the bytes
 * produced, or 0 when no line can be delivered. No pixel state is carried between lines, so skip
 * and reset can go straight to the source.
 */
#include "compactpdf/rst/ops/RstToneReductionWide.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstLstarColorType.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstRLELine.h"
#include "compactpdf/rst/ops/RstRLELineN.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Reports with a null node because no node exists yet, and returns null so that create() can
// report and leave in one statement.
RstRoot* refuse(int32_t status, const char* text) {
    RstEnvironment::instance()->report(nullptr, status, text);
    return nullptr;
}

// Asks for at least one byte and zero-fills the buffer. The nothrow form turns a failed allocation
// into a report and false, which initiate() hands on to its caller.
bool allocate(std::unique_ptr<uint8_t[]>& line, size_t bytes, RstRoot* node, const char* text) {
    line.reset(new (std::nothrow) uint8_t[std::max<size_t>(bytes, 1)]());
    if (!line) {
        RstEnvironment::instance()->report(node, NOT_ENOUGH_MEMORY, text);
        return false;
    }
    return true;
}

} // namespace

// ---- Lab lightness and chroma ------------------------------------------------------------------------

RstRoot* RstConvertBits24To8::create(RstRoot* source, uint32_t lightnessLimit, uint32_t chromaRadius,
                                     uint8_t outside, uint8_t inside) {
    constexpr const char* kText = "RstConvertBits24To8::create()";
    RstCreateGuard guard(source);
    // The cast gives null both for a null source and for a node that is not an RstRead, so one
    // test covers both.
    auto* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr) {
        return refuse(INVALID_PARAM, kText);
    }
    const RstHeader h(source);
    // The null test on color_type has to stay ahead of is_lab(), which is called through that
    // pointer.
    if (h.bits_per_sample != 8 || h.samples_per_pixel != 3 || h.sample_format != RstHeader::SAMPLE_UNSIGNED ||
        h.coding != RstHeader::CODING_RAW || h.color_type == nullptr || !h.color_type->is_lab() ||
        h.colormap || h.width < 1) {
        return refuse(INVALID_DATA, kText);
    }
    return rst_create_end(
        new (std::nothrow) RstConvertBits24To8(reader, lightnessLimit, chromaRadius, outside, inside), guard);
}

// Only the low 8 bits of the limit are kept, so 255 is the highest effective limit and 256 acts as
// 0. The radius is squared once here, which spares read() a square root per pixel.
RstConvertBits24To8::RstConvertBits24To8(RstRead* source, uint32_t lightnessLimit, uint32_t chromaRadius,
                                         uint8_t outside, uint8_t inside)
    : RstProcess(source), m_limit(static_cast<uint8_t>(lightnessLimit & 0xFF)),
      m_squaredRadius(chromaRadius * chromaRadius), m_outside(outside), m_inside(inside) {
    m_width = RstHeader(source).width;
}

void RstConvertBits24To8::header(RstHeader& out) {
    out = RstHeader(source());
    out.samples_per_pixel = 1;
    out.color_type = RstLstarColorType::instance();
}

bool RstConvertBits24To8::initiate() {
    m_sourceLineBytes = source()->line_bytes();
    return allocate(m_line, static_cast<size_t>(std::max(m_sourceLineBytes, 3 * m_width)), this,
                    "RstConvertBits24To8::initiate()");
}

int RstConvertBits24To8::read(uint8_t* line) {
    // Before initiate() the stored length is 0, so the first test fails the read without touching
    // the null buffer. A source line of any other length than announced also ends in 0.
    if (m_sourceLineBytes < 3 * m_width || source()->read(m_line.get()) != m_sourceLineBytes) {
        return 0;
    }
    const uint8_t* p = m_line.get();
    for (int x = 0; x < m_width; ++x, p += 3) {
        // Signed differences are needed because codes lie on both sides of neutral. For the sample
        // 50, 130, 100 they are 2 and 4, so chroma is 20: inside for radius 5 (20 < 25) if the
        // limit is above 50, outside for radius 4 (16).
        const int32_t a = p[1] - 128;
        const int32_t b = p[2] - 96;
        const uint32_t chroma = static_cast<uint32_t>(b * b + a * a);
        line[x] = p[0] < m_limit && chroma < m_squaredRadius ? m_inside : m_outside;
    }
    return m_width;
}

// ---- label thresholds ----------------------------------------------------------------------------------

RstRoot* RstConvertBits32To1Threshold::create(RstRoot* source, uint32_t threshold,
                                              const RstColorType* colorType) {
    constexpr const char* kText = "RstConvertBits32To1Threshold::create()";
    RstCreateGuard guard(source);
    auto* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr) {
        return refuse(INVALID_PARAM, kText);
    }
    const RstHeader h(source);
    if (h.bits_per_sample != 32 || h.samples_per_pixel != 1 || h.colormap ||
        h.sample_format != RstHeader::SAMPLE_UNSIGNED || h.coding != RstHeader::CODING_RAW || h.width < 1) {
        return refuse(INVALID_DATA, kText);
    }
    return rst_create_end(new (std::nothrow) RstConvertBits32To1Threshold(reader, threshold, colorType),
                          guard);
}

// The colour type is kept as a bare pointer and handed out by header(), so it must outlive the
// node.
RstConvertBits32To1Threshold::RstConvertBits32To1Threshold(RstRead* source, uint32_t threshold,
                                                           const RstColorType* colorType)
    : RstProcess(source), m_threshold(threshold), m_colorType(colorType) {
    m_width = RstHeader(source).width;
}

void RstConvertBits32To1Threshold::header(RstHeader& out) {
    out = RstHeader(source());
    out.bits_per_sample = 1;
    out.coding = RstHeader::CODING_RAW;
    out.color_type = m_colorType;
}

bool RstConvertBits32To1Threshold::initiate() {
    m_sourceLineBytes = source()->line_bytes();
    return allocate(m_line, static_cast<size_t>(std::max(m_sourceLineBytes, 4 * m_width)), this,
                    "RstConvertBits32To1Threshold::initiate()");
}

int RstConvertBits32To1Threshold::read(uint8_t* line) {
    if (m_sourceLineBytes < 4 * m_width || source()->read(m_line.get()) != m_sourceLineBytes) {
        return 0;
    }
    // The loop only ever sets bits, so the line must be cleared first; this also zeroes the
    // padding after the last pixel.
    std::memset(line, 0, static_cast<size_t>(line_bytes()));
    for (int x = 0; x < m_width; ++x) {
        uint32_t v;
        // Copying the bytes avoids reading a uint32_t through a byte pointer; the label is taken
        // in the machine's byte order.
        std::memcpy(&v, m_line.get() + 4 * static_cast<size_t>(x), 4);
        if (v > m_threshold) {
            // The leftmost pixel is the highest bit: x = 10 goes to byte 1 with mask 0x20.
            line[x >> 3] = static_cast<uint8_t>(line[x >> 3] | (0x80 >> (x & 7)));
        }
    }
    return line_bytes();
}

RstRoot* RstConvertBits32To1ThresholdRLE::create(RstRoot* source, uint32_t threshold,
                                                 const RstColorType* colorType) {
    constexpr const char* kText = "RstConvertBits32To1ThresholdRLE::create()";
    RstCreateGuard guard(source);
    auto* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr) {
        return refuse(INVALID_PARAM, kText);
    }
    const RstHeader h(source);
    if (h.bits_per_sample != 32 || h.samples_per_pixel != 1 || h.colormap ||
        h.sample_format != RstHeader::SAMPLE_UNSIGNED || h.coding != RstHeader::CODING_RLE_MULTI ||
        h.width < 1) {
        return refuse(INVALID_DATA, kText);
    }
    return rst_create_end(new (std::nothrow) RstConvertBits32To1ThresholdRLE(reader, threshold, colorType),
                          guard);
}

RstConvertBits32To1ThresholdRLE::RstConvertBits32To1ThresholdRLE(RstRead* source, uint32_t threshold,
                                                                 const RstColorType* colorType)
    : RstProcess(source), m_threshold(threshold), m_colorType(colorType) {
    m_width = RstHeader(source).width;
}

void RstConvertBits32To1ThresholdRLE::header(RstHeader& out) {
    out = RstHeader(source());
    out.bits_per_sample = 1;
    out.coding = RstHeader::CODING_RLE_BILEVEL;
    out.color_type = m_colorType;
}

bool RstConvertBits32To1ThresholdRLE::initiate() {
    m_sourceLineBytes = source()->line_bytes();
    return allocate(m_line, static_cast<size_t>(std::max(m_sourceLineBytes, 12)), this,
                    "RstConvertBits32To1ThresholdRLE::initiate()");
}

int RstConvertBits32To1ThresholdRLE::read(uint8_t* line) {
    // Run lines vary in length, so any positive count is accepted here instead of an exact match
    // with the announced length.
    const int n = source()->read(m_line.get());
    if (n <= 0) {
        return 0;
    }
    std::vector<RstRLERun> out;
    // Only whole 12-byte records inside the buffer are decoded: 40 bytes give 3 records and the
    // last 4 bytes are ignored.
    const int records = std::min(n, m_sourceLineBytes) / 12;
    // Starting at -1 lets the first run begin at column 0.
    int32_t previousEnd = -1;
    for (int i = 0; i < records; ++i) {
        RstRLEValueRun r;
        std::memcpy(&r, m_line.get() + 12 * static_cast<size_t>(i), 12);
        if (r.start == -1) {
            break;
        }
        // Value runs ascend without overlapping inside the line; anything else is refused, never indexed.
        if (r.start < 0 || r.end < r.start || r.end >= m_width || r.start <= previousEnd) {
            RstEnvironment::instance()->report(this, INVALID_DATA, "RstConvertBits32To1ThresholdRLE::read()");
            return 0;
        }
        // Updated before the threshold test, so dropped runs still count in the order check of the
        // next one.
        previousEnd = r.end;
        uint32_t v;
        std::memcpy(&v, r.value_slot, 4);
        if (v <= m_threshold) {
            continue;
        }
        // With threshold 5, runs 0-3 of label 7 and 4-9 of label 9 become one run 0-9. Separate
        // runs therefore have a gap between them, at most (width + 1) / 2 of them: width 5 gives 3
        // runs plus the end mark, 32 bytes, exactly line_bytes().
        if (!out.empty() && out.back().end + 1 == r.start) {
            out.back().end = r.end; // abutting runs join, so the line always fits
        } else {
            out.push_back({r.start, r.end});
        }
    }
    // Output is written only after the whole source line has passed, so a refused line leaves the
    // caller's buffer untouched.
    for (size_t i = 0; i < out.size(); ++i) {
        std::memcpy(line + 8 * i, &out[i], 8);
    }
    const RstRLERun end{-1, -1};
    std::memcpy(line + 8 * out.size(), &end, 8);
    // The end mark is counted, so a line without runs returns 8 and stays distinct from the 0 for
    // end or failure.
    return static_cast<int>(8 * (out.size() + 1));
}
