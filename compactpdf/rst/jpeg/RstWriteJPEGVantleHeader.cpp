#include "compactpdf/rst/jpeg/RstWriteJPEGVantleHeader.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <cstdint>
#include <new>

RstWriteJPEGVantleHeader::RstWriteJPEGVantleHeader(const RstHeader& header, const RstWriteJPEGOption& option)
    : RstWriteVantleHeaderBase(header), m_option(option) {
    init();
}

void RstWriteJPEGVantleHeader::init() {
    auto* made = new (std::nothrow) JPEGEncodeStageHeader{};
    if (made == nullptr) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "RstWriteJPEGVantleHeader::init()");
        return;
    }
    m_record = RstCountedHandle<JPEGEncodeStageHeader>(made);
    JPEGEncodeStageHeader* record = m_record.get();
    if (record == nullptr) {
        return; // the handle reported
    }
    // The image as the stage describes it: the default channel order whatever the sample count.
    const VantleImageInfo& info = image_info();
    record->width = info.width;
    record->height = info.height;
    record->pixel_type = info.pixel_type;
    record->channel_order = info.channel_order;
    record->x_resolution = m_option.x_resolution;
    record->y_resolution = m_option.y_resolution;
    // The most negative quality has no negation in 32 bits: it stays the coarsest there is.
    record->negated_quality = m_option.quality == INT32_MIN ? INT32_MAX : -m_option.quality;
    m_samplingKnown = rst_jpeg_sampling_divisors(m_option.sampling, record->divisors);
    record->restart_interval = 0;
    // The encoder's working quantisation tables: the option's, or the standard ones.
    const RstJPEGTables* tables = m_option.tables.get();
    if (tables != nullptr && tables->quantization.size() >= 1) {
        int32_t lum[64];
        int32_t chrom[64];
        const RstJPEGQTable* t0 = tables->quantization.slots[0].get();
        const RstJPEGQTable* t1 =
            tables->quantization.size() >= 2 ? tables->quantization.slots[1].get() : nullptr;
        for (int k = 0; k < 64; ++k) {
            lum[k] = t0 != nullptr ? static_cast<int32_t>(t0->data[k]) : 0;
            chrom[k] = t1 != nullptr ? static_cast<int32_t>(t1->data[k]) : 0;
        }
        rstJPEGSetQuantTables(t0 != nullptr ? lum : nullptr, t1 != nullptr ? chrom : nullptr);
    } else {
        rstJPEGResetQuantTables();
    }
}
