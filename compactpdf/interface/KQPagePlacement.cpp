/*
 * Serves a page line by line with a smaller raster set into it at an offset. Each line starts as a
 * copy of one prepared white line, and in the rows the raster covers the source's next line is
 * read over the middle of it. create() checks the format and the position that the constructor and
 * read() rely on. The row counter and the source advance together, so reset() has to rewind both.
 */
#include "compactpdf/interface/KQPagePlacement.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <cstring>
#include <new>

namespace {

constexpr const char* kCreate = "KQPagePlacement::create()";

RstRoot* refuse(int32_t status) {
    RstEnvironment::instance()->report(nullptr, status, kCreate);
    return nullptr;
}

} // namespace

KQPagePlacement::KQPagePlacement(RstRead* source, int32_t left, int32_t top, int32_t pageWidth,
                                 int32_t pageHeight)
    : RstProcess(source), m_top(top), m_pageWidth(pageWidth), m_pageHeight(pageHeight) {
    const RstHeader h(source);
    m_rasterHeight = h.height;
    // A byte offset, which equals a sample offset only because create() admits 8-bit samples
    // alone: left 10 with 3 samples gives 30.
    m_leftBytes = static_cast<size_t>(left) * static_cast<size_t>(h.samples_per_pixel);
    m_rasterLineBytes = static_cast<size_t>(h.raw_line_bytes());
    RstHeader page = h;
    page.width = pageWidth;
    page.height = pageHeight;
    m_pageLineBytes = page.raw_line_bytes();
    m_white.assign(static_cast<size_t>(m_pageLineBytes), 0xFF);
    if (h.color_type != nullptr && h.color_type->is_ycbcr() && h.samples_per_pixel == 3) {
        for (size_t i = 0; i + 2 < m_white.size(); i += 3) {
            m_white[i + 1] = m_white[i + 2] = 128; // neutral chroma
        }
    }
}

RstRoot* KQPagePlacement::create(RstRoot* source, int32_t left, int32_t top, int32_t pageWidth,
                                 int32_t pageHeight) {
    RstCreateGuard guard(source);
    auto* reader = dynamic_cast<RstRead*>(source);
    // The cast also gives null for a null source, so this one test covers both cases before the
    // header is read.
    if (reader == nullptr) {
        return refuse(INVALID_PARAM);
    }
    const RstHeader h(source);
    if (h.coding != RstHeader::CODING_RAW || h.bits_per_sample != 8 || h.samples_per_pixel < 1) {
        return refuse(INVALID_DATA);
    }
    // The sums are made in 64 bits: a left of 2147483000 plus a width of 1000 would overflow
    // int32_t and could pass as inside.
    const bool inside = left >= 0 && top >= 0 && h.width > 0 && h.height > 0 &&
                        int64_t{left} + h.width <= pageWidth && int64_t{top} + h.height <= pageHeight;
    if (!inside) {
        return refuse(INVALID_PARAM);
    }
    return rst_create_end(new (std::nothrow) KQPagePlacement(reader, left, top, pageWidth, pageHeight),
                          guard);
}

void KQPagePlacement::header(RstHeader& out) {
    out = RstHeader(source());
    out.width = m_pageWidth;
    out.height = m_pageHeight;
}

int KQPagePlacement::read(uint8_t* line) {
    if (m_row >= m_pageHeight) {
        return 0;
    }
    // Negative above the raster. With top 100 and a raster of 50 lines, page rows 100 to 149 take
    // source rows 0 to 49, and the source is not touched for the others.
    const int32_t row = m_row - m_top;
    std::memcpy(line, m_white.data(), m_white.size());
    // The raster's line is read in place, between the white on its left and on its right.
    if (row >= 0 && row < m_rasterHeight &&
        source()->read(line + m_leftBytes) != static_cast<int>(m_rasterLineBytes)) {
        // A short or failed source line ends the page here with 0, and the row is not counted.
        return 0;
    }
    ++m_row;
    return m_pageLineBytes;
}

void KQPagePlacement::reset() {
    source()->reset();
    m_row = 0;
}
