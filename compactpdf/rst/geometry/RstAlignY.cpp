/*
 * Stacks images by draining its sources one after another, with a shared index marking the one
 * being read. Reading and skipping both move that index forward, and only a reset takes it back to
 * the first image. Creation demands matching layouts, which is why the first image's line size can
 * stand for the whole stack.
 */
#include "compactpdf/rst/geometry/RstAlignY.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/AlignChecks_internal.h"
#include "compactpdf/rst/geometry/GeometryReport_internal.h"

#include <algorithm>
#include <new>

using rstgeometry::all_match;
using rstgeometry::all_readers;
using rstgeometry::create_join_form;
using rstgeometry::fail;

RstAlignY::RstAlignY(const std::vector<RstRoot*>& list) {
    for (RstRoot* node : list) {
        add_source(node);
        m_totalHeight += RstHeader(node).height;
    }
    m_lineBytes = static_cast<RstRead*>(list[0])->line_bytes();
}

void RstAlignY::header(RstHeader& out) {
    out = RstHeader(sources()[0]);
    out.height = m_totalHeight;
}

RstRoot* RstAlignY::create(const std::vector<RstRoot*>& list) {
    return create_join_form(
        list, "RstAlignY::create()",
        [&list](const RstHeader& first) -> int32_t {
            const bool accepted =
                first.sample_format == RstHeader::SAMPLE_UNSIGNED &&
                (first.coding == RstHeader::CODING_RAW || first.coding == RstHeader::CODING_RLE_BILEVEL) &&
                all_match(list, false);
            return accepted ? RST_FALSE : INVALID_DATA;
        },
        [&list] { return new (std::nothrow) RstAlignY(list); });
}

int RstAlignY::read(uint8_t* line) {
    while (m_current < sources().size()) {
        const int n = input(m_current)->read(line);
        // A result of 0 or below counts as the end of this image, and the loop tries the next one
        // for the same output line.
        if (n > 0) {
            return n;
        }
        ++m_current;
    }
    return 0;
}

int RstAlignY::skip(int n) {
    int total = 0;
    while (n > total && m_current < sources().size()) {
        // Heights 3 and 5 with n = 4: the first image gives 3, the index moves on, and the second
        // is asked for the remaining 1.
        total += std::max(input(m_current)->skip(n - total), 0);
        if (total < n) {
            ++m_current;
        }
    }
    return total;
}

void RstAlignY::reset() {
    for (size_t i = 0; i < sources().size(); ++i) {
        input(i)->reset();
    }
    // The index must go back together with the sources, or reading would resume in a later image.
    m_current = 0;
}
