// The decoder stage: a pull stage that parses a JPEG stream when it is made and hands out its lines.

#include "compactpdf/rst/jpeg/codec/JPEGCodec.h"

#include <algorithm>
#include <cstdlib>

namespace {

bool single_sample_code(int32_t code) {
    return code == 0x42 || code == 0x43 || code == 0x44 || code == 0x46 || code == 0x47 || code == 0x48 ||
           code == 0x49 || code == 0xA0 || code == 0xA1;
}

bool delivered_code(int32_t code) {
    return code == 0x08 || code == 0x27 || code == 0x28 || code == 0x47 || code == 0x48 || code == 0x49;
}

int32_t clamp_byte(int32_t v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// Rounding of the colour products: D(v) = (v + 256) >> 9 for v > 0, -((256 - v) >> 9) for v < 0.
int32_t round9(int32_t v) {
    return v > 0 ? (v + 256) >> 9 : (v < 0 ? -((256 - v) >> 9) : 0);
}

/// Direct RGB output: the YCbCr planes converted while the line is interleaved.
void output_rgb(JPEGCodecContext* c, uint8_t* line) {
    const uint8_t* y = c->planes[0].row;
    const uint8_t* cb = c->planes[1].row;
    const uint8_t* cr = c->planes[2].row;
    for (int x = 0; x < c->width; ++x) {
        const int32_t Y = y[x] * 512, B = cb[x] - 128, R = cr[x] - 128;
        line[3 * x] = static_cast<uint8_t>(clamp_byte(round9(Y + 718 * R)));
        line[3 * x + 1] = static_cast<uint8_t>(clamp_byte(round9(Y - 176 * B - 365 * R)));
        line[3 * x + 2] = static_cast<uint8_t>(clamp_byte(round9(Y + 906 * B)));
    }
    for (int i = 0; i < 3; ++i) {
        c->planes[i].row += c->planes[i].stride;
    }
}

/// Grey-only output: the first component alone.
void output_first(JPEGCodecContext* c, uint8_t* line) {
    for (int x = 0; x < c->width; ++x) {
        line[x] = c->planes[0].row[x];
    }
    for (int i = 0; i < c->components; ++i) {
        c->planes[i].row += c->planes[i].stride;
    }
}

VantleStage* fail(JPEGDecodeStage* stage, JPEGCodecContext* c, RillowStream* stream, int32_t kept,
                  int32_t status) {
    rstJPEGFreeCodecContext(c);
    std::free(stage);
    if (stream != nullptr && kept >= 0) {
        stream->seek(stream->handle, kept, 0);
    }
    return rstCreateStatusStage(status);
}

int32_t info_cb(VantleStage* stage, void* info) {
    return rstJPEGDecodeInfo(stage, info);
}

int32_t read_cb(VantleStage* stage, void* line) {
    return rstJPEGDecodeReadLine(stage, line);
}

} // namespace

VantleStage* rstCreateJPEGDecodeStage(RillowStream* stream, int32_t, int32_t first_line,
                                      JPEGCodecContext* tables, int32_t pixel_code, uint32_t marker_mask,
                                      int32_t, int32_t grey_only, int32_t lookahead_bits, uint32_t byte_count,
                                      int32_t fast_rgb, int32_t scale, int32_t lines_per_resync) {
    if (stream == nullptr) {
        return rstCreateStatusStage(-2);
    }
    const int32_t kept = stream->tell(stream->handle);
    auto* stage = static_cast<JPEGDecodeStage*>(std::calloc(1, sizeof(JPEGDecodeStage)));
    JPEGCodecContext* c = stage != nullptr ? rstJPEGCreateCodecContext() : nullptr;
    if (c == nullptr) {
        return fail(stage, nullptr, stream, kept, -1);
    }
    c->stream = stream;
    if (tables != nullptr) {
        if (tables->quant_table_count != 0) {
            c->quant_table_count = tables->quant_table_count;
            c->quant_tables = tables->quant_tables;
            c->quant_borrowed = 1;
        }
        if (tables->dc_table_count != 0 || tables->ac_table_count != 0) {
            c->dc_table_count = tables->dc_table_count;
            c->dc_tables = tables->dc_tables;
            c->ac_table_count = tables->ac_table_count;
            c->ac_tables = tables->ac_tables;
            c->huffman_borrowed = 1;
            c->tables_changed = 1;
        }
    }
    if (byte_count == 0) {
        return fail(stage, c, stream, kept, -2);
    }
    c->sos_needs_tables = 1;
    int32_t status = rstJPEGReadHeaders(c);
    if (status < 0) {
        return fail(stage, c, stream, kept, status);
    }
    const int32_t bits = (c->pixel_type >> 16) & 0xFFFF;
    int32_t code = pixel_code & 0xFFFF;
    if (code == 0xFFFF) {
        code = bits == 24 ? 0x28 : 0x48;
    }
    if ((c->pixel_type & 0xFFFF) == 0xFFFF) {
        if (bits == 8 && !single_sample_code(code)) {
            code = 0x48;
        }
        c->pixel_type = (bits << 16) | code;
    }
    // A three-component frame cannot be delivered as one sample a pixel.
    if (!delivered_code(c->pixel_type & 0xFFFF) ||
        (bits == 24 && single_sample_code(c->pixel_type & 0xFFFF))) {
        return fail(stage, c, stream, kept, -14);
    }
    if (c->marker_mode == 0) {
        c->marker_mode = 1;
    }
    if ((c->marker_mode & marker_mask) == 0) {
        return fail(stage, c, stream, kept, -12);
    }
    if (first_line < 0 || first_line >= c->height) {
        return fail(stage, c, stream, kept, -2);
    }
    if (scale != 1 && scale != 2 && scale != 4 && scale != 8) {
        return fail(stage, c, stream, kept, -2);
    }
    if (scale != 1 && (c->frame_type == 0xC2 || fast_rgb == 1)) {
        return fail(stage, c, stream, kept, -2);
    }
    c->scale = 1;
    c->transform_flag[0] = c->transform_flag[1] = c->transform_flag[2] = c->transform_flag[3] = 1;
    c->resync_lines = lines_per_resync > 0 ? lines_per_resync : c->height;
    c->resync_countdown = c->resync_lines;
    c->grey_only =
        grey_only != 0 && ((c->pixel_type & 0xFFFF) == 0x27 || (c->pixel_type & 0xFFFF) == 0x28) ? 1 : 0;
    const int32_t here = stream->tell(stream->handle);
    const int64_t left = static_cast<int64_t>(byte_count) + kept - here;
    c->bytes_left = left > 0 ? static_cast<uint32_t>(left) : 0;
    // A frame that declares more blocks than its data can hold is refused before its bands or its
    // coefficients are allocated: a small file never costs the work and memory of the page it claims.
    if (!rstJPEGScanFitsData(c, c->bytes_left)) {
        return fail(stage, c, stream, kept, -3);
    }
    c->first_line = 0;
    c->last_line = static_cast<uint16_t>(c->height - 1);
    int32_t r = rstJPEGStartDecoder(c, lookahead_bits);
    if (r == 1) {
        r = rstJPEGDecoderSetup(c);
    }
    if (r == 1 && scale != 1) {
        r = rstJPEGSetupReducedSize(c, scale);
    }
    if (r == 1) {
        r = rstJPEGPrepareQuantTables(c, 0, 0);
    }
    if (r == 1) {
        // The lookahead tables are built now that the scan's tables are known.
        rstJPEGResetDecoder(c);
        r = c->entropy_status == -1 ? -1 : 1;
    }
    if (r != 1) {
        return fail(stage, c, stream, kept, r);
    }
    if (c->grey_only != 0) {
        c->output = output_first;
    }
    if (c->frame_type == 0xC2) {
        if (fast_rgb == 1) {
            return fail(stage, c, stream, kept, -2);
        }
        c->decode_band = rstJPEGDecodeProgressiveBand;
    } else {
        c->decode_band = c->scale != 1 ? rstJPEGDecodeReducedBand : rstJPEGDecodeBand;
        if (c->grey_only == 0 && fast_rgb == 1 && (c->pixel_type & 0xFFFF) == 0x28) {
            c->output = output_rgb;
            stage->rgb = 1;
        }
    }
    stage->head.status = status;
    stage->head.callback1 = info_cb;
    stage->head.callback2 = read_cb;
    stage->head.callback3 = rstJPEGDecodeFree;
    stage->context = c;
    c->rows_left = 0;
    return &stage->head;
}

int32_t rstJPEGDecodeInfo(VantleStage* vs, void* infoArg) {
    auto* stage = reinterpret_cast<JPEGDecodeStage*>(vs);
    auto* info = static_cast<VantleImageInfo*>(infoArg);
    if (stage == nullptr || info == nullptr) {
        return -2;
    }
    const JPEGCodecContext* c = stage->context;
    info->width = c->width;
    info->height = c->last_line - c->first_line + 1;
    info->pixel_type = stage->rgb != 0 ? (c->pixel_type & ~0xFFFF) | 0x08 : c->pixel_type;
    info->channel_order = c->components == 3 ? 0x10200 : 0;
    info->colormap = 0;
    if (c->grey_only != 0) {
        const int32_t code = c->pixel_type & 0xFFFF;
        info->pixel_type = (8 << 16) | (code == 0x25 || code == 0x27 ? 0x47 : 0x48);
        info->channel_order = 0;
    }
    return 1;
}

int32_t rstJPEGDecodeReadLine(VantleStage* vs, void* lineArg) {
    auto* stage = reinterpret_cast<JPEGDecodeStage*>(vs);
    if (stage == nullptr || lineArg == nullptr) {
        return -2;
    }
    JPEGCodecContext* c = stage->context;
    if (c->lines_delivered > c->last_line - c->first_line) {
        return -3; // every line was delivered
    }
    int32_t status = 1;
    if (c->rows_left == 0) {
        if (c->resync_countdown <= 0) {
            rstJPEGReturnExcessBytes(c);
            c->bits_held -= c->bits_held % 8;
            for (int i = 0; i < 3; ++i) {
                c->dc_prediction[i] = 0;
            }
            c->resync_countdown = c->resync_lines;
        }
        for (int i = 0; i < c->components; ++i) {
            c->planes[i].row = c->planes[i].start;
        }
        c->rows_left = c->planes[0].height / static_cast<int32_t>(c->scale);
        const int32_t r = c->decode_band(c);
        if (r < 0) {
            c->rows_left = 0;
            return r;
        }
        // A band after the image's data ended at a marker (3) is delivered as it is; a band whose data broke
        // (4: the data ended before its last MCU, a code that is none, data left before a marker) is
        // delivered as far as it was decoded, and its first line says the image is damaged, as does the
        // first line of a progressive image whose scans ended early or broke.
        if (r == 4) {
            status = r;
        }
    }
    c->output(c, static_cast<uint8_t*>(lineArg));
    --c->rows_left;
    --c->resync_countdown;
    ++c->lines_delivered;
    return status;
}

int32_t rstJPEGDecodeFree(VantleStage* vs) {
    auto* stage = reinterpret_cast<JPEGDecodeStage*>(vs);
    if (stage == nullptr) {
        return -2;
    }
    rstJPEGFreeCodecContext(stage->context);
    std::free(stage);
    return 1;
}

int32_t rstJPEGDecodeRewind(VantleStage* vs) {
    auto* stage = reinterpret_cast<JPEGDecodeStage*>(vs);
    if (stage == nullptr || vs->callback3 != rstJPEGDecodeFree) {
        return 0;
    }
    JPEGCodecContext* c = stage->context;
    if (c == nullptr || c->decode_band != rstJPEGDecodeProgressiveBand || c->scans_result < 1) {
        return 0;
    }
    // Every band is made afresh from the coefficients; only the output's place is kept between bands.
    c->block_cursor = 0;
    c->bands_coded = 0;
    c->rows_left = 0;
    c->lines_delivered = 0;
    c->resync_countdown = c->resync_lines;
    return 1;
}
