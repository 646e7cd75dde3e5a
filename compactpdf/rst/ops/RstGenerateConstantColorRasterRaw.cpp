/*
 * Serves a raster whose lines are all the same: initiate builds one line from the pixel, and read
 * copies it out until the height is reached. Position is just a count of delivered lines, so skip
 * and reset only change that counter. The dispatching factory at the end picks the raw node or the
 * run-length variant by the header's coding.
 */
#include "compactpdf/rst/ops/RstGenerateConstantColorRasterRaw.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/ops/RstGenerateConstantColorRasterRLE.h"

#include <algorithm>
#include <cstring>
#include <new>

RstRoot* RstGenerateConstantColorRasterRaw::create(const RstHeader& header, const uint8_t* pixel) {
    constexpr const char* kText = "RstGenerateConstantColorRasterRaw::create()";
    // The colour map test reads pixel[0], so the null check has to stay first in this chain.
    if (pixel == nullptr || header.sample_format != RstHeader::SAMPLE_UNSIGNED ||
        header.coding != RstHeader::CODING_RAW || header.color_type == nullptr ||
        (header.bits_per_sample != 1 && header.bits_per_sample != 8) || header.samples_per_pixel < 1 ||
        header.width < 1 || header.height < 0 ||
        (header.colormap && static_cast<int32_t>(pixel[0]) >= header.colormap->entries())) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kText);
        return nullptr;
    }
    // This node has no input raster, so there is nothing for the guard to hold.
    RstCreateGuard guard(static_cast<RstRoot*>(nullptr));
    return rst_create_end(new (std::nothrow) RstGenerateConstantColorRasterRaw(header, pixel), guard);
}

RstGenerateConstantColorRasterRaw::RstGenerateConstantColorRasterRaw(const RstHeader& header,
                                                                     const uint8_t* pixel)
    : m_lineBytes(header.raw_line_bytes()), m_callerPixel(pixel), m_header(header) {}

bool RstGenerateConstantColorRasterRaw::initiate() {
    try {
        const size_t samples = static_cast<size_t>(m_header.samples_per_pixel);
        // One byte per sample is copied from the caller here, so the caller's pixel must stay
        // alive until initiate has run; the pointer is dropped below.
        m_pixel.assign(m_callerPixel, m_callerPixel + samples);
        m_line.assign(static_cast<size_t>(m_lineBytes), 0);
    } catch (const std::bad_alloc&) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY,
                                           "RstGenerateConstantColorRasterRaw::initiate()");
        return false;
    }
    if (m_header.bits_per_sample == 1) {
        // Every bit of the line, padding included, takes the pixel.
        std::fill(m_line.begin(), m_line.end(), m_pixel[0] != 0 ? 0xFF : 0x00);
    } else {
        const size_t samples = m_pixel.size();
        // Samples repeat across the whole line: a pixel of 10, 20, 30 gives bytes 10, 20, 30, 10,
        // 20 and so on.
        for (size_t i = 0; i < m_line.size(); ++i) {
            m_line[i] = m_pixel[i % samples];
        }
    }
    m_callerPixel = nullptr;
    return true;
}

int RstGenerateConstantColorRasterRaw::read(uint8_t* line) {
    if (m_delivered >= m_header.height) {
        return 0;
    }
    std::memcpy(line, m_line.data(), m_line.size());
    ++m_delivered;
    return m_lineBytes;
}

int RstGenerateConstantColorRasterRaw::skip(int n) {
    const int32_t left = m_header.height - m_delivered;
    // With 10 lines and 7 delivered, skip(5) answers 3; a negative n answers 0. The inner max
    // keeps the upper bound from falling below the lower one, which std::clamp requires.
    const int32_t skipped = std::clamp<int32_t>(n, 0, std::max(left, 0));
    m_delivered += skipped;
    return skipped;
}

RstRoot* RstGenerateConstantColorRaster::create(const RstHeader& header, const uint8_t* pixel) {
    if (header.coding == RstHeader::CODING_RAW) {
        return RstGenerateConstantColorRasterRaw::create(header, pixel);
    }
    if (header.coding == RstHeader::CODING_RLE_BILEVEL) {
        // The pixel is dereferenced for the call below, so null must be caught here; the raw
        // branch leaves that check to its own factory.
        if (header.bits_per_sample != 1 || header.samples_per_pixel != 1 || pixel == nullptr) {
            RstEnvironment::instance()->report(
                nullptr, INVALID_PARAM, "RstGenerateConstantColorRaster::RstGenerateConstantColorRaster()");
            return nullptr;
        }
        return RstGenerateConstantColorRasterRLE::create(header, pixel[0]);
    }
    return nullptr;
}
