/*
 * Cuts a source's lines into links, so that a consumer can take one image as a run of shorter
 * ones. next_link opens a link, and read and skip then use up its lines until the link's count is
 * 0. The count for the whole image is lowered by skip alone, and reset gives back what the open
 * link skipped.
 */
#include "compactpdf/rst/framework/RstNestedProcessRaw.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <algorithm>

namespace {

uint32_t height_of(RstRead* source) {
    const int32_t height = RstHeader(source).height;
    return height > 0 ? static_cast<uint32_t>(height) : 0;
}

} // namespace

RstNestedProcessRaw::RstNestedProcessRaw(RstRead* source, uint32_t lines)
    : RstNestedProcess(source), m_linkLines(std::min(lines, height_of(source))),
      m_totalLeft(height_of(source)) {}

RstNestedProcessRaw* RstNestedProcessRaw::create(RstRead* source, uint32_t lines) {
    RstCreateGuard guard(source);
    if (source == nullptr || lines == 0) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstNestedProcessRaw::create()");
        return nullptr;
    }
    return rst_create_end(new RstNestedProcessRaw(source, lines), guard);
}

void RstNestedProcessRaw::header(RstHeader& out) {
    source()->header(out);
    out.height = static_cast<int32_t>(m_linkLines);
}

bool RstNestedProcessRaw::next_link(uint32_t n) {
    if (m_totalLeft == 0) {
        return false;
    }
    n = std::min(n, m_totalLeft);
    m_linkLines = n;
    m_linkLeft = n;
    // A new link starts with nothing to give back, so a later reset cannot return lines that an
    // earlier link skipped.
    m_linkSkipped = 0;
    return true;
}

int RstNestedProcessRaw::read(uint8_t* line) {
    if (m_linkLeft == 0) {
        return 0;
    }
    --m_linkLeft;
    return source()->read(line);
}

int RstNestedProcessRaw::skip(int n) {
    if (n <= 0) {
        return 0;
    }
    // The n <= 0 test comes before this cast, since a negative n would turn into a huge count.
    // With 40 lines left in the link and 100 in total, skip(50) takes 40 and leaves 0 and 60.
    const uint32_t count = std::min(static_cast<uint32_t>(n), m_linkLeft);
    // The second cap keeps the unsigned total from wrapping below 0.
    const uint32_t handedOut = std::min(count, m_totalLeft);
    m_linkLeft -= count;
    m_totalLeft -= handedOut;
    m_linkSkipped += handedOut;
    return count == 0 ? 0 : source()->skip(static_cast<int>(count));
}

void RstNestedProcessRaw::reset() {
    // Reads never lowered total_left, so only the skipped lines are given back; adding every line
    // delivered would let total_left grow past the image's height with each reset.
    m_totalLeft += m_linkSkipped;
    m_linkSkipped = 0;
    m_linkLeft = m_linkLines;
    source()->reset();
}
