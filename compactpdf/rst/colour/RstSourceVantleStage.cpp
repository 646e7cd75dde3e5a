/*
 * Lets a raster reader act as a Vantle stage: three callbacks answer the image info, deliver one
 * line per call and delete the stage. The creator sizes a private line buffer, which the read
 * callback fills before copying to the caller.
 */
#include "compactpdf/rst/colour/RstReadVantleCreator.h"

#include <algorithm>
#include <cstring>

namespace {

int32_t source_info(VantleStage* stage, void* out) {
    auto* s = static_cast<RstSourceVantleStage*>(stage);
    auto* d = static_cast<VantleImageInfo*>(out);
    const RstHeader h(s->reader);
    d->width = h.width;
    d->height = h.height;
    // Bits per pixel go in the upper 16 bits: 8 bits x 3 samples is 24, giving 0x180000 before
    // VANTLE_NONE is merged in.
    d->pixel_type =
        static_cast<int32_t>(static_cast<uint32_t>(h.bits_per_sample * h.samples_per_pixel) << 16) |
        VANTLE_NONE;
    d->channel_order = h.samples_per_pixel == 1 ? 0 : 0x10200;
    d->colormap = h.colormap ? 1 : 0;
    return 1;
}

int32_t source_read(VantleStage* stage, void* line) {
    auto* s = static_cast<RstSourceVantleStage*>(stage);
    const int n = s->reader->read(s->line.data());
    if (n <= 0) {
        return 0;
    }
    std::memcpy(line, s->line.data(), std::min(static_cast<size_t>(n), s->rawBytes));
    return 1;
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
    const RstHeader h(reader);
    s->rawBytes = static_cast<size_t>(std::max(h.raw_line_bytes(), 0));
    try {
        // The reader's line may be longer than a raw line, so the buffer takes the larger size:
        // with 30 raw and 32 line bytes it has 32, and source_read copies at most 30.
        s->line.assign(std::max(s->rawBytes, static_cast<size_t>(std::max(reader->line_bytes(), 0))), 0);
    } catch (const std::bad_alloc&) {
        delete s;
        return nullptr;
    }
    s->status = 1;
    s->callback1 = &source_info;
    s->callback2 = &source_read;
    s->callback3 = &source_free;
    s->reader = reader;
    return s;
}
