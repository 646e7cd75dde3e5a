/*
 * Shrinks an image in height by a whole factor, averaging groups of n source lines byte by byte.
 * create() checks the source and builds the node, the constructor picks a 16-bit or a 32-bit
 * accumulator by the factor, and read() pulls n lines through the caller's buffer into it before
 * writing the mean back to that same buffer.
 */
#include "compactpdf/rst/geometry/RstScaleHeightIAR.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/GeometryReport_internal.h"
#include "compactpdf/rst/geometry/IARKernels_internal.h"

#include <new>

using rstgeometry::fail;

RstRoot* RstScaleHeightIAR::create(RstRoot* source, uint32_t n) {
    constexpr const char* kText = "RstScaleHeightIAR::create()";
    RstCreateGuard guard(source);
    auto* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr || n == 0) {
        return fail(INVALID_PARAM, kText);
    }
    // A factor of 1 is answered before the depth, colour map and coding checks, so such a source
    // passes through whatever its format.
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
    // Factors the 16-bit sums serve take them (half the accumulator, twice the bytes a vector adds).
    if (n <= rst_iar::kFastFactorMax) {
        m_sum16.reset(new (std::nothrow) uint16_t[m_lineBytes + 1]);
    } else {
        m_sum.reset(new (std::nothrow) uint32_t[m_lineBytes + 1]);
    }
    // One accumulator is requested per node, so both being null means the allocation failed;
    // initiate() makes the same test.
    if (!m_sum && !m_sum16) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstScaleHeightIAR::RstScaleHeightIAR()");
    }
}

int RstScaleHeightIAR::read(uint8_t* line) {
    if (m_produced >= m_outputHeight) {
        return 0;
    }
    ++m_produced;
    const int expected = static_cast<int>(m_lineBytes);
    for (uint32_t row = 0; row < m_factor; ++row) {
        if (source()->read(line) != expected) {
            return 0;
        }
        ++m_consumed;
        // Nothing clears the sums between output lines: the row == 0 flag tells the kernel that a
        // new group starts.
        if (m_sum16) {
            rst_iar::add_row_fast(m_sum16.get(), line, m_lineBytes, row == 0);
        } else {
            rst_iar::add_row_plain(m_sum.get(), line, m_lineBytes, row == 0);
        }
    }
    if (m_sum16) {
        rst_iar::mean_fast(line, m_sum16.get(), m_lineBytes, m_factor);
    } else {
        rst_iar::mean_plain(line, m_sum.get(), m_lineBytes, m_factor);
    }
    return expected;
}
