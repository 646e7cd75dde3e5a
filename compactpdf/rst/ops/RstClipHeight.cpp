/*
 * Passes on a band of the source's lines by counting them. Creation cuts the band to the source
 * height, and the first read or skip moves the source to the band's first row. From then on
 * m_delivered tracks how much of the band is used up, and reads answer 0 once it reaches m_count.
 */
#include "compactpdf/rst/ops/RstClipHeight.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <algorithm>
#include <new>

RstRoot* RstClipHeight::create(RstRoot* source, uint32_t first, uint32_t count) {
    constexpr const char* kText = "RstClipHeight::create()";
    RstCreateGuard guard(source);
    auto* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr || count == 0) {
        return rst_fail(INVALID_PARAM, kText);
    }
    const RstHeader h(source);
    const uint32_t height = static_cast<uint32_t>(std::max(h.height, 0));
    if (first == 0 && count >= height) {
        guard.disarm();
        return source;
    }
    if (first >= height) {
        return rst_fail(INVALID_PARAM, kText);
    }
    if (h.coding != RstHeader::CODING_RAW && h.coding != RstHeader::CODING_RLE_BILEVEL &&
        h.coding != RstHeader::CODING_RLE_MULTI) {
        return rst_fail(INVALID_DATA, kText);
    }
    // first is below height at this point, so the subtraction cannot wrap. With height 100, first
    // 90 and count 30, the band is 10 rows.
    return rst_create_end(new (std::nothrow) RstClipHeight(reader, first, std::min(count, height - first)),
                          guard);
}

RstClipHeight::RstClipHeight(RstRead* source, uint32_t first, uint32_t count)
    : RstProcess(source), m_first(first), m_count(count) {}

void RstClipHeight::header(RstHeader& out) {
    out = RstHeader(source());
    out.height = static_cast<int32_t>(m_count);
}

void RstClipHeight::skip_leading() {
    if (!m_skipped) {
        m_skipped = true;
        if (m_first > 0) {
            source()->skip(static_cast<int>(m_first));
        }
    }
}

int RstClipHeight::read(uint8_t* line) {
    skip_leading();
    if (m_delivered >= m_count) {
        return 0;
    }
    ++m_delivered;
    return source()->read(line);
}

int RstClipHeight::skip(int n) {
    skip_leading();
    if (n <= 0) {
        return 0;
    }
    // The request is cut to what is left of the band: with 7 of 10 rows delivered, skip(5) asks
    // the source for 3.
    const int wanted = static_cast<int>(std::min<uint32_t>(static_cast<uint32_t>(n), m_count - m_delivered));
    const int skipped = wanted > 0 ? source()->skip(wanted) : 0;
    m_delivered += static_cast<uint32_t>(std::max(skipped, 0));
    return skipped;
}

void RstClipHeight::reset() {
    source()->reset();
    m_delivered = 0;
    // The source is back at row 0, so the leading rows have to be skipped again.
    m_skipped = false;
}
