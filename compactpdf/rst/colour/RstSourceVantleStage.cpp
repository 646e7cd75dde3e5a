#include "compactpdf/rst/colour/RstReadVantleCreator.h"

namespace {

int32_t source_info(VantleStage* stage, void* out) {
    auto* s = static_cast<RstSourceVantleStage*>(stage);
    auto* d = static_cast<VantleImageInfo*>(out);
    const RstHeader h(s->reader);
    d->width = h.width;
    d->height = h.height;
    d->pixel_type =
        static_cast<int32_t>(static_cast<uint32_t>(h.bits_per_sample * h.samples_per_pixel) << 16) |
        VANTLE_NONE;
    d->channel_order = h.samples_per_pixel == 1 ? 0 : 0x10200;
    d->colormap = h.colormap ? 1 : 0;
    return 1;
}

int32_t source_read(VantleStage* stage, void* line) {
    auto* s = static_cast<RstSourceVantleStage*>(stage);
    return s->reader->read(static_cast<uint8_t*>(line)) > 0 ? 1 : 0;
}

int32_t source_free(VantleStage* stage) {
    delete static_cast<RstSourceVantleStage*>(stage);
    return 1;
}

} // namespace

VantleStage* RstSourceVantleStage::create(RstRead* reader) {
    auto* s = new (std::nothrow) RstSourceVantleStage();
    if (s == nullptr) {
        return nullptr;
    }
    s->status = 1;
    s->callback1 = &source_info;
    s->callback2 = &source_read;
    s->callback3 = &source_free;
    s->reader = reader;
    return s;
}
