/*
 * Turns an image header into the start record an encoder stage takes. The constructor stores the
 * value and calls init(), which copies the image description, adds the coding flags and puts the
 * finished record in m_record; stage_header() hands it out from there.
 */
#include "compactpdf/rst/framework/RstWriteVantleHeader.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

RstWriteVantleHeader::RstWriteVantleHeader(const RstHeader& header, int32_t value)
    : RstWriteVantleHeaderBase(header), m_value(value) {
    init();
}

int32_t RstWriteVantleHeader::coding_flags(int32_t coding, int32_t bitsPerSample) {
    switch (coding) {
    case 0:
        return 0;
    case 1:
        return 0x8000;
    case 2:
        return 0x10000;
    case 3:
        return 0x100;
    case 4:
        return 0x20;
    case 6:
        return 0x20000;
    case 7:
        return 0x40000;
    case 9:
        return 0x1;
    case 10:
        return 0x10;
    case 11:
    case 12:
        return 0x800;
    case 13:
        return 0x2000;
    case 14:
        return bitsPerSample == 4 ? 0x200 : 0x400;
    default:
        return -1;
    }
}

void RstWriteVantleHeader::init() {
    // The empty braces zero the record, which is what sets the reserved words.
    auto* record = new (std::nothrow) VantleCodingHeader{};
    if (record == nullptr) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "RstWriteVantleHeader::init()");
        return;
    }
    const VantleImageInfo& info = image_info();
    record->width = info.width;
    record->height = info.height;
    record->pixel_type = info.pixel_type;
    record->channel_order = info.channel_order;
    // Only the pointer is copied, so the record must not be used once this object is gone.
    record->colormap = info.colormap;
    record->value = m_value;
    record->coding_flags = coding_flags(coding, bits_per_sample);
    m_record = RstCountedHandle<VantleCodingHeader>(record);
}
