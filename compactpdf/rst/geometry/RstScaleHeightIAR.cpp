#include "compactpdf/rst/geometry/RstScaleHeightIAR.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/GeometryReport_internal.h"

#include <new>

using rstgeometry::fail;

RstRoot* RstScaleHeightIAR::create(RstRoot* source, uint32_t n) {
    constexpr const char* kText = "RstScaleHeightIAR::create()";
    RstCreateGuard guard(source);
    auto* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr || n == 0) {
        return fail(INVALID_PARAM, kText);
    }
    if (n == 1) {
        guard.disarm();
        return source;
    }
    const RstHeader h(source);
    if (h.height < 0 || static_cast<uint32_t>(h.height) < n) {
        return fail(INVALID_PARAM, kText);
    }
    if (h.colormap || h.bits_per_sample != 8 || h.coding != RstHeader::CODING_RAW) {
        return fail(INVALID_DATA, kText);
    }
    return rst_create_end(new (std::nothrow) RstScaleHeightIAR(reader, n), guard);
}

RstScaleHeightIAR::RstScaleHeightIAR(RstRead* source, uint32_t n)
    : RstScaleHeight(source, static_cast<uint32_t>(RstHeader(source).height) / n), m_factor(n) {
    m_sum.reset(new (std::nothrow) uint32_t[m_lineBytes + 1]);
    if (!m_sum) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstScaleHeightIAR::RstScaleHeightIAR()");
    }
}

int RstScaleHeightIAR::read(uint8_t* line) {
    if (m_produced >= m_outputHeight) {
        return 0;
    }
    ++m_produced;
    const int expected = static_cast<int>(m_lineBytes);
    uint32_t* sum = m_sum.get();
    for (uint32_t row = 0; row < m_factor; ++row) {
        if (source()->read(line) != expected) {
            return 0;
        }
        ++m_consumed;
        if (row == 0) {
            for (uint32_t k = 0; k < m_lineBytes; ++k) {
                sum[k] = line[k];
            }
        } else {
            for (uint32_t k = 0; k < m_lineBytes; ++k) {
                sum[k] += line[k];
            }
        }
    }
    const uint32_t half = m_factor / 2;
    for (uint32_t k = 0; k < m_lineBytes; ++k) {
        line[k] = static_cast<uint8_t>((half + sum[k]) / m_factor);
    }
    return expected;
}
