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
    constexpr const char* kText = "RstAlignY::create()";
    RstCreateGuard guard(list);
    if (list.empty() || !all_readers(list)) {
        return fail(INVALID_PARAM, kText);
    }
    if (list.size() == 1) {
        guard.disarm();
        return list[0];
    }
    const RstHeader first(list[0]);
    if (first.sample_format != RstHeader::SAMPLE_UNSIGNED ||
        (first.coding != RstHeader::CODING_RAW && first.coding != RstHeader::CODING_RLE_BILEVEL) ||
        !all_match(list, false)) {
        return fail(INVALID_DATA, kText);
    }
    return rst_create_end(new (std::nothrow) RstAlignY(list), guard);
}

int RstAlignY::read(uint8_t* line) {
    while (m_current < sources().size()) {
        const int n = input(m_current)->read(line);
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
    m_current = 0;
}
