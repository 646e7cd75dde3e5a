// The restart markers of the decoders (ITU-T T.81 B.2.1, F.1.2.3): the marker read at the end of each
// restart interval, and what the end of the last interval says of the data.

#include "compactpdf/rst/jpeg/codec/JPEGCodec.h"

#include "compactpdf/rst/jpeg/codec/JPEGDecoder_internal.h"

namespace {

using rst_jpeg_decoder::get16;

} // namespace

int32_t rstJPEGExpectRestart(JPEGCodecContext* c) {
    rstJPEGReturnExcessBytes(c);
    const int32_t m = rstJPEGReadMarker(c);
    if (m >= 0xD0 && m <= 0xD7) {
        // The markers count 0 to 7 from each scan's start: another one means intervals were lost (or
        // the marker is damaged); decoding goes on from it, the image says it is damaged.
        if (m != 0xD0 + (c->marker_counter & 7) && c->data_broken == 0) {
            c->data_broken = 1;
        }
        ++c->marker_counter;
        return 1;
    }
    if (m == 0xD9) {
        c->pending_marker = 0xD9;
        return 1;
    }
    if (m == 0xDC) {
        const int32_t len = get16(c);
        const int32_t h = len == 4 ? get16(c) : -1;
        if (h <= 0) {
            return -3;
        }
        c->height = static_cast<uint16_t>(h);
        return 1;
    }
    // Data that ends where a marker belongs is invalid data, like a wrong marker.
    return -3;
}

void rstJPEGNoteLastRestart(JPEGCodecContext* c) {
    if (c->supply_end == -3 && !rstJPEGDataExhausted(c)) {
        c->end_marker_missing = 1; // the reset after the last MCU forgets how the bytes ended
    }
}

int32_t rstJPEGRestartAfterUnit(JPEGCodecContext* c, JPEGUnitEnd end) {
    if (c->restart_interval == 0 || static_cast<uint32_t>(++c->restart_count) < c->restart_interval) {
        return 1;
    }
    c->restart_count = 0;
    // The marker is taken first (the reader may hold it already), then the decoder starts afresh. The
    // scan's last unit is followed by what comes after the scan (EOI, or the next scan's segments), not
    // by a restart marker.
    const int32_t r = end == JPEGUnitEnd::Inside ? rstJPEGExpectRestart(c) : 1;
    if (end == JPEGUnitEnd::LastOfImage) {
        rstJPEGNoteLastRestart(c);
    }
    rstJPEGResetDecoder(c);
    return r;
}

int32_t rstJPEGRestartAfterMCU(JPEGCodecContext* c, int mcu) {
    const bool lastMcu = c->bands_coded + 1 >= c->mcu_rows && mcu == c->mcus_per_band - 1;
    return rstJPEGRestartAfterUnit(c, lastMcu ? JPEGUnitEnd::LastOfImage : JPEGUnitEnd::Inside);
}
