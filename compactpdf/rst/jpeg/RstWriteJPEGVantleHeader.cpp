#include "compactpdf/rst/jpeg/RstWriteJPEGVantleHeader.h"

#include "compactpdf/rst/framework/RstHeaderVantle.h"

RstWriteJPEGVantleHeader::RstWriteJPEGVantleHeader(const RstHeader& header, const RstWriteJPEGOption& option)
    : m_option(option), m_colorType(header.color_type) {
    const int32_t bits = header.bits_per_sample * header.samples_per_pixel;
    m_record.width = header.width;
    m_record.height = header.height;
    m_record.pixel_type = (bits << 16) | RstHeaderVantle::pixel_type_of(header.color_type);
    m_record.channel_order = header.samples_per_pixel == 3 ? 0x10200 : 0;
    m_record.x_resolution = option.x_resolution;
    m_record.y_resolution = option.y_resolution;
    m_record.negated_quality = -option.quality;
    m_samplingKnown = rst_jpeg_sampling_divisors(option.sampling, m_record.divisors);
    m_record.restart_interval = 0;
    const RstJPEGTables* tables = option.tables.get();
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
