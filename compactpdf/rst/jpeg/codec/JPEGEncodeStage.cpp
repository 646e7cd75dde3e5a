// The encoder stage: a push stage that takes a stage header, then image lines, and writes a JPEG stream.

#include "compactpdf/rst/jpeg/codec/JPEGCodec.h"

#include <cstdlib>
#include <cstring>

namespace {

int32_t start_cb(VantleStage* stage, void* header) {
    return rstJPEGEncodeStart(stage, header);
}

int32_t write_cb(VantleStage* stage, void* line) {
    return rstJPEGEncodeWriteLine(stage, line);
}

bool valid_divisor(uint8_t d) {
    return d == 1 || d == 2 || d == 4;
}

// The marker bypasses the output buffer and goes straight to the stream, so the buffered entropy
// bytes must be drained first or they would land after EOI.
int32_t write_eoi(JPEGCodecContext* c) {
    if (rstJPEGEncoderDrain(c) < 0) {
        return -11;
    }
    const uint8_t eoi[2] = {0xFF, 0xD9};
    return c->stream->write(eoi, 1, 2, c->stream->handle) == 2 ? 1 : -11;
}

} // namespace

// An allocation failure yields a status stage carrying -1, not null. The zeroed allocation leaves
// context null, which rstJPEGEncodeStart requires.
VantleStage* rstCreateJPEGEncodeStage(RillowStream* stream, uint32_t marker_mode, int32_t,
                                      uint32_t chroma_filter) {
    auto* stage = static_cast<JPEGEncodeStage*>(std::calloc(1, sizeof(JPEGEncodeStage)));
    if (stage == nullptr) {
        return rstCreateStatusStage(-1);
    }
    stage->head.status = 1;
    stage->head.callback1 = start_cb;
    stage->head.callback2 = write_cb;
    stage->head.callback3 = rstJPEGEncodeFree;
    stage->stream = stream;
    stage->marker_mode = marker_mode;
    stage->chroma_filter = chroma_filter;
    // The callbacks cast this pointer back to JPEGEncodeStage and rstJPEGEncodeFree passes it to
    // free, so head must stay the first member.
    return &stage->head;
}

int32_t rstJPEGEncodeStart(VantleStage* vs, void* headerArg) {
    auto* stage = reinterpret_cast<JPEGEncodeStage*>(vs);
    auto* h = static_cast<JPEGEncodeStageHeader*>(headerArg);
    // A second start is refused while an image is open; rstJPEGEncodeFinish clears context, which
    // permits another.
    if (stage == nullptr || h == nullptr || stage->context != nullptr || stage->stream == nullptr) {
        return -2;
    }
    // SOF0 holds both sizes in 16 bits. Width 65535 passes here, yet rstJPEGEncoderSetupPlanes
    // rejects it, since padding to whole MCUs gives at least 65536.
    if (h->width <= 0 || h->width > 0xFFFF || h->height < 0 || h->height > 0xFFFF) {
        return -2;
    }
    const int32_t bits = (h->pixel_type >> 16) & 0xFFFF;
    // With one component, the entries of the other two are overwritten in the caller's header, so
    // stale values there cannot fail the check below.
    if (bits == 8) {
        h->divisors[1] = h->divisors[2] = h->divisors[0];
        h->divisors[4] = h->divisors[5] = h->divisors[3];
    }
    for (int i = 0; i < 6; ++i) {
        if (!valid_divisor(h->divisors[i])) {
            return -2;
        }
    }
    JPEGCodecContext* c = rstJPEGCreateCodecContext();
    if (c == nullptr) {
        return -1;
    }
    c->first_line = 0;
    c->pixel_type = h->pixel_type;
    c->pixel_type_copy = h->pixel_type;
    c->channel_order = static_cast<uint32_t>(h->channel_order);
    c->width = static_cast<uint16_t>(h->width);
    // Height 0 means not known yet: 0xFFFF stands in until rstJPEGEncodeFinish writes the real
    // count into SOF0.
    c->height = static_cast<uint16_t>(h->height == 0 ? 0xFFFF : h->height);
    c->x_resolution = h->x_resolution;
    c->y_resolution = h->y_resolution;
    c->components = bits == 8 ? 1 : 3;
    c->bytes_per_pixel = static_cast<int16_t>(bits / 8);
    c->stream = stage->stream;
    c->marker_mode = stage->marker_mode;
    c->chroma_filter = stage->chroma_filter;
    c->scale = 1;
    std::memcpy(c->divisors, h->divisors, 6);
    c->zigzag = kJPEGZigZag;
    // The setup order matters: planes set hmax and vmax, geometry derives mcus_per_band from them,
    // and the default restart interval is that count. Width 100 with a largest horizontal divisor
    // of 2 pads to 112, giving 7 MCUs per interval.
    int32_t r = rstJPEGEncoderSetupPlanes(c);
    stage->lines = 0;
    if (r == 1) {
        r = rstJPEGEncoderSetupGeometry(c);
    }
    if (r == 1) {
        c->restart_interval =
            static_cast<uint32_t>(h->restart_interval > 0 ? h->restart_interval : c->mcus_per_band);
        h->restart_interval = static_cast<int32_t>(c->restart_interval);
        r = rstJPEGPrepareQuantTables(c, 1, h->negated_quality);
    }
    if (r == 1) {
        r = rstJPEGEncoderSetupHuffman(c);
    }
    if (r == 1) {
        rstJPEGEncoderSetupDownsamplers(c);
        for (int i = 0; i < 9; ++i) {
            // rstJPEGWriteHeaders stores stream positions through these: slots 0 to 2 for
            // quantisation tables, 3 to 5 for DC and 6 to 8 for AC tables, by component.
            c->table_positions[i] = &h->table_positions[i];
        }
        r = rstJPEGWriteHeaders(c);
        for (auto& p : c->table_positions) {
            p = nullptr; // the header is the caller's; keep no pointer into it
        }
    }
    if (r != 1) {
        // context is still null in the stage here, so later lines are refused with -2.
        rstJPEGFreeCodecContext(c);
        return r;
    }
    c->entropy_status = 1;
    stage->context = c;
    return 1;
}

int32_t rstJPEGEncodeWriteLine(VantleStage* vs, void* lineArg) {
    auto* stage = reinterpret_cast<JPEGEncodeStage*>(vs);
    if (stage == nullptr || stage->context == nullptr || lineArg == nullptr) {
        return -2;
    }
    JPEGCodecContext* c = stage->context;
    const auto* line = static_cast<const uint8_t*>(lineArg);
    if (stage->lines >= c->height) {
        return -3;
    }
    ++stage->lines;
    c->intake(c, line);
    ++c->band_rows;
    const int bandH = 8 * c->vmax;
    if (stage->lines < c->height) {
        if (c->band_rows == bandH) {
            return rstJPEGEncodeBand(c);
        }
        return 1;
    }
    rstJPEGEncoderPadBand(c);
    int32_t r = rstJPEGEncodeBand(c);
    if (r < 0) {
        return r;
    }
    // Pads the last partial byte with ones and drains it. If the band already ended its interval,
    // no bits are pending and this adds nothing.
    r = c->end_of_interval(c);
    if (r < 0) {
        return r;
    }
    return write_eoi(c);
}

int32_t rstJPEGEncodeFinish(VantleStage* vs) {
    auto* stage = reinterpret_cast<JPEGEncodeStage*>(vs);
    if (stage == nullptr) {
        return -2;
    }
    JPEGCodecContext* c = stage->context;
    if (c == nullptr) {
        return 1;
    }
    int32_t r = 1;
    // Once all lines were taken, rstJPEGEncodeWriteLine has already handled the ending, and only
    // the context is released.
    if (stage->lines < c->height) {
        // Must precede the band below: rstJPEGEncodeBand compares against height to recognise the
        // last MCU and omit the restart marker after it.
        c->height = stage->lines;
        if (c->band_rows > 0) {
            rstJPEGEncoderPadBand(c);
            r = rstJPEGEncodeBand(c);
        }
        const int32_t f = c->end_of_interval(c);
        // The first error is kept, but the remaining steps still run.
        if (r >= 0) {
            r = f;
        }
        const int32_t e = write_eoi(c);
        if (r >= 0) {
            r = e;
        }
        // The height field of SOF0 takes the number of lines given.
        RillowStream* s = c->stream;
        const int32_t here = s->tell(s->handle);
        const int previousOrder = s->set_byte_order(s, 0);
        // The final seek returns to the end of the data, so whatever is written next does not
        // overwrite the scan.
        if (here < 0 || s->seek(s->handle, static_cast<int>(c->sof_height_position), 0) != 0 ||
            s->put16(c->height, s->handle) < 0 || s->seek(s->handle, here, 0) != 0) {
            r = -11;
        }
        s->set_byte_order(s, previousOrder);
    }
    rstJPEGFreeCodecContext(c);
    stage->context = nullptr;
    return r < 0 ? r : 1;
}

// Freeing also finishes an image still open, so its result can be a write error; the stage is gone
// either way.
int32_t rstJPEGEncodeFree(VantleStage* vs) {
    if (vs == nullptr) {
        return -2;
    }
    const int32_t r = rstJPEGEncodeFinish(vs);
    std::free(vs);
    return r;
}
