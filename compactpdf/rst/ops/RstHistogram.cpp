/*
 * Counts the sample values of each channel in one full pass over the source, then hands the same
 * lines on unchanged. initiate does the pass, calling add_line for each row, and leaves the source
 * at its end. The first read or skip therefore rewinds it, tracked by m_resetPending. The results
 * go straight into the caller's list, which must outlive the pass.
 */
#include "compactpdf/rst/ops/RstHistogram.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <algorithm>
#include <new>

RstHistogramCore::RstHistogramCore(RstRead* source, RstHistogramDataList* list, int32_t channels)
    : RstProcess(source), m_channels(channels), m_list(list) {
    const RstHeader h(source);
    m_width = h.width;
    m_bits = h.bits_per_sample;
    m_lineBytes = source->line_bytes();
}

bool RstHistogramCore::initiate() {
    constexpr const char* kText = "RstHistogram::initiate()";
    m_line.reset(new (std::nothrow) uint8_t[static_cast<size_t>(std::max(m_lineBytes, 1))]);
    if (!m_line) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, kText);
        return false;
    }
    try {
        m_list->clear();
        // Each channel starts with zeroed bins, 256 of them for 8 bits. An image without rows
        // keeps these zeros and a total of 0.
        m_list->assign(static_cast<size_t>(m_channels), RstHistogramData(static_cast<uint32_t>(m_bits)));
    } catch (const std::bad_alloc&) {
        m_list->clear();
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, kText);
        return false;
    }
    const int32_t height = RstHeader(source()).height;
    for (int32_t row = 0; row < height; ++row) {
        if (source()->read(m_line.get()) != m_lineBytes) {
            // Counts from a partial pass are thrown away, so the caller finds either a complete
            // histogram or an empty list.
            m_list->clear();
            RstEnvironment::instance()->report(this, INVALID_DATA, kText);
            return false;
        }
        add_line();
    }
    return true;
}

int RstHistogramCore::read(uint8_t* line) {
    // Rewinding happens once only; doing it on every call would deliver the first line over and
    // over.
    if (m_resetPending) {
        source()->reset();
        m_resetPending = false;
    }
    return source()->read(line) == m_lineBytes ? m_lineBytes : 0;
}

int RstHistogramCore::skip(int n) {
    // The same rewind is needed here, as a skip may come before the first read.
    if (m_resetPending) {
        source()->reset();
        m_resetPending = false;
    }
    return source()->skip(n);
}

RstRoot* RstHistogram::create(RstRoot* source, RstHistogramDataList* list) {
    constexpr const char* kText = "RstHistogram::create()";
    RstCreateGuard guard(source);
    auto* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr || list == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kText);
        return nullptr;
    }
    const RstHeader h(source);
    // The last test makes sure a line holds width x samples bytes, since add_line indexes that far
    // without checking. The product is taken in 64 bits so that it cannot overflow.
    if (h.bits_per_sample != 8 || h.sample_format != RstHeader::SAMPLE_UNSIGNED ||
        h.coding != RstHeader::CODING_RAW || h.samples_per_pixel < 1 ||
        static_cast<int64_t>(h.width) * h.samples_per_pixel > static_cast<int64_t>(reader->line_bytes())) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, kText);
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstHistogram(reader, list, h.samples_per_pixel), guard);
}

void RstHistogram::add_line() {
    const uint8_t* line = m_line.get();
    const size_t c = static_cast<size_t>(m_channels);
    for (size_t ch = 0; ch < c; ++ch) {
        RstHistogramData& data = (*m_list)[ch];
        uint32_t* counts = data.counts.data();
        for (int32_t x = 0; x < m_width; ++x) {
            // Samples are interleaved: with 3 channels, channel 1 of pixel 2 is byte 2 x 3 + 1 =
            // 7. A byte is at most 255, so it always fits the 256 bins.
            ++counts[line[static_cast<size_t>(x) * c + ch]];
        }
        data.total += static_cast<uint32_t>(m_width);
    }
}
