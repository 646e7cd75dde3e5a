/*
 * Encodes an image, handed over one pixel line at a time, as a T.43 colour stream: marker
 * segments, a JBIG bit plane code, and a closing 0xFF 0xA9. The start callback picks a layout from
 * the pixel type, writes the headers and allocates one buffer per bit plane, so it must run before
 * any line is written. Each write splits its line into those buffers, and once a cycle of lines is
 * complete the planes are coded through the shared JBIG context. The release callback completes a
 * short image with zero lines and frees what is left.
 */
#include "compactpdf/rst/bilevel/JBIGT43EncoderStage.h"

#include "compactpdf/rst/bilevel/JBIGStageIO_internal.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

// Clears the pointer after freeing, so a second call does nothing: the write of the last line
// frees the buffers and release calls this again. The plane count comes from the layout, which
// must not change while the buffers exist.
void free_planes(JBIGT43EncoderStage* stage) {
    if (stage->planes != nullptr) {
        for (int p = 0; p < stage->layout.planes; ++p) {
            delete[] stage->planes[p];
        }
        delete[] stage->planes;
        stage->planes = nullptr;
    }
}

/// The T.43 marker segments before the JBIG header (ITU-T T.43 7.1, Annex A), through the context's
/// output function. Answers 1 or a library status.
int32_t write_t43_header(JBIGT43EncoderStage* stage, const uint8_t* colormap) {
    std::vector<uint8_t> out;
    const uint8_t four = (stage->options & 0x80) ? '4' : '3';
    const uint8_t id[5] = {'G', four, 'F', 'A', 'X'};
    // Big-endian; bits above the low 16 are dropped, so a 32-bit value takes two calls, high half
    // first.
    auto put16 = [&](uint32_t v) {
        out.push_back(static_cast<uint8_t>(v >> 8));
        out.push_back(static_cast<uint8_t>(v));
    };
    // The length counts its own bytes, the five id bytes, the kind and the payload, but not the
    // two marker bytes: 0x12 is 2 + 5 + 1 + 10. After 0xE3 the length takes four bytes instead of
    // two. The caller must then append exactly the payload it announced.
    auto segment = [&](uint8_t marker, uint32_t length, uint8_t kind) {
        out.push_back(0xFF);
        out.push_back(marker);
        if (marker == 0xE3) {
            put16(length >> 16);
        }
        put16(length & 0xFFFF);
        out.insert(out.end(), id, id + 5);
        out.push_back(kind);
    };
    const JBIGT43Layout& l = stage->layout;
    out.push_back(0xFF);
    out.push_back(0xA8);
    segment(0xE1, 0x12, 0);
    put16(0x07CD); // version: 1997
    put16(static_cast<uint32_t>(stage->resolution));
    out.push_back(0);
    out.push_back(static_cast<uint8_t>(l.mode));
    // Modes 0 to 2 give the number of components here; the other modes give the bit depth of the
    // first component.
    const uint8_t d0 = static_cast<uint8_t>(l.mode <= 2 ? l.components : l.depths[0]);
    out.push_back(d0);
    out.push_back(static_cast<uint8_t>(l.mode == 48 ? l.depths[1] : 0));
    out.push_back(static_cast<uint8_t>(l.mode == 48 ? l.depths[2] : 0));
    out.push_back(0);
    if (l.mode == 16 || l.mode == 48) {
        const int na = l.mode == 48 ? l.depths[1] : 8;
        const int nb = l.mode == 48 ? l.depths[2] : 8;
        // The default gamut of ITU-T T.42 as offset and range pairs: L* 0..100, a* -85..85 (range 170,
        // offset 2^(n-1)), b* -75..125 (range 200, offset 2^(n-3) + 2^(n-2)).
        segment(0xE1, 0x14, 1);
        // With 8-bit a* and b* the offsets come to 128 and 32 + 64 = 96.
        put16(0);
        put16(100);
        put16(1u << (na - 1));
        put16(170);
        put16((1u << (nb - 3)) + (1u << (nb - 2)));
        put16(200);
        segment(0xE1, 0x0C, 2);
        out.push_back(0);
        out.push_back('D');
        out.push_back('5');
        out.push_back('0');
    }
    int32_t result = 1;
    if (colormap != nullptr) {
        const uint32_t entries = 1u << l.depths[0];
        // The 16 fixed bytes are 4 of length, 5 of id, 1 of kind, 2 of table type and 4 of entry
        // count; 256 entries of three single bytes give 768 + 16 = 784.
        const uint32_t length = (l.mode == 16 ? 1u : 2u) * entries * 3 + 16;
        segment(0xE3, length, 3);
        out.push_back(0);
        out.push_back(l.mode == 16 ? 0 : 4);
        put16(entries >> 16);
        put16(entries & 0xFFFF);
        // The source palette is planar, 256 bytes per channel, while the segment holds the three
        // channels of each entry together.
        if (l.mode == 16 && entries <= 256) {
            for (uint32_t i = 0; i < entries; ++i) {
                out.push_back(colormap[i]);
                out.push_back(colormap[256 + i]);
                out.push_back(colormap[512 + i]);
            }
        } else {
            result = INVALID_DEPTH;
        }
    }
    if (result == 1) {
        segment(0xE1, 0x08, 0xFF);
    }
    for (uint8_t b : out) {
        jbig_stage::put_byte(stage->context, b, stage->stream);
    }
    if (stage->context->status != 0) {
        return rstJBIGTranslateStatus(stage->context->status);
    }
    return result;
}

int32_t t43_encoder_start(VantleStage* head, void* arg) {
    auto* stage = reinterpret_cast<JBIGT43EncoderStage*>(head);
    const auto* info = static_cast<const VantleCodingHeader*>(arg);
    if (info == nullptr || info->width <= 0 || info->height <= 0) {
        return INVALID_PARAM;
    }
    stage->width = info->width;
    stage->height = info->height;
    stage->resolution = info->value;
    // The low half of pixel_type is the colour space, the high half the bits per pixel.
    const int type = info->pixel_type & 0xFFFF;
    const int bits = static_cast<int>(static_cast<uint32_t>(info->pixel_type) >> 16);
    const uint8_t gray8[3] = {8, 0, 0};
    const uint8_t lab[3] = {8, 8, 8};
    const uint8_t none[3] = {0, 0, 0};
    JBIGT43Layout l;
    if (type == VANTLE_RGB) {
        l = bits == 3 ? JBIGT43Layout::of_mode(0, none) : JBIGT43Layout();
    } else if (type == VANTLE_CMYK) {
        l = bits == 3   ? JBIGT43Layout::of_mode(1, none)
            : bits == 4 ? JBIGT43Layout::of_mode(2, none)
                        : JBIGT43Layout();
    } else if (type == VANTLE_ITULAB) {
        // Eight-bit Lab is accepted only as palette indices, so it needs a colormap. Without one
        // the layout stays at its default and the check below answers INVALID_DEPTH.
        if (bits == 8 && info->colormap != nullptr) {
            l = JBIGT43Layout::of_mode(16, gray8);
        } else if (bits == 24) {
            l = JBIGT43Layout::of_mode(48, lab);
        }
    } else if (type == VANTLE_LSTAR || type == VANTLE_GRAY) {
        l = bits == 8 ? JBIGT43Layout::of_mode(32, gray8) : JBIGT43Layout();
    } else {
        return INVALID_CSPACE;
    }
    if (!l.ok()) {
        return INVALID_DEPTH;
    }
    stage->layout = l;
    // Computed in 64 bits because bits times width can exceed 32. Ten pixels of 3 bits make 37 / 8
    // = 4 bytes, and each plane line takes 17 / 8 = 2.
    stage->input_line_bytes = static_cast<int32_t>((static_cast<int64_t>(bits) * info->width + 7) / 8);
    stage->plane_line_bytes = (info->width + 7) / 8;

    JBIGContext* c = stage->context;
    // The context is initialised first because the marker segments already go out through it; they
    // must be written before the coder is started, since they precede the JBIG header.
    rstJBIGEncInit(c, 3, 1, 4, sizeof(JBIGContext));
    const int32_t written = write_t43_header(stage, l.mode == 16 ? info->colormap : nullptr);
    if (written != 1) {
        return written;
    }
    rstJBIGEncSetSize(c, static_cast<uint32_t>(info->width), static_cast<uint32_t>(info->height));
    rstJBIGEncSetPlanes(c, l.planes);
    rstJBIGEncSetOutput(c, jbig_stage::put_byte, stage->stream);
    jbig_stage::set_coding_options(c, *stage);
    rstJBIGEncSetOrder(c, 0x02 | ((stage->options & 0x01) ? 0 : JBIG_SMID));
    rstJBIGEncStart(c);
    rstJBIGEncBeginImage(c);
    if (c->status != 0) {
        return rstJBIGTranslateStatus(c->status);
    }
    // Read back from the started context rather than from the options, so that the buffering
    // follows the order and stripe height the coder actually uses.
    stage->smid = c->order & JBIG_SMID;
    stage->stripe_lines = static_cast<int32_t>(c->l0);
    // A cycle is the number of lines gathered before coding. Interleaved planes need only one
    // stripe; planes coded one after the other need the whole image, as the second plane cannot
    // begin until the first is complete. The cap keeps the unsigned stripe height within int32_t.
    stage->cycle_lines =
        stage->smid ? static_cast<int32_t>(std::min<uint32_t>(c->l0, 0x7FFFFFFF)) : stage->height;
    if (stage->cycle_lines > stage->height) {
        stage->cycle_lines = stage->height;
    }
    stage->buffer_lines = stage->cycle_lines;
    stage->planes = new (std::nothrow) uint8_t*[static_cast<size_t>(l.planes)]();
    if (stage->planes == nullptr) {
        return NOT_ENOUGH_MEMORY;
    }
    const size_t planeBytes =
        static_cast<size_t>(stage->buffer_lines) * static_cast<size_t>(stage->plane_line_bytes);
    for (int p = 0; p < l.planes; ++p) {
        stage->planes[p] = new (std::nothrow) uint8_t[planeBytes]();
        if (stage->planes[p] == nullptr) {
            return NOT_ENOUGH_MEMORY;
        }
    }
    return 1;
}

int32_t t43_encoder_write(VantleStage* head, void* arg) {
    auto* stage = reinterpret_cast<JBIGT43EncoderStage*>(head);
    JBIGContext* c = stage->context;
    // Once the image is complete, further lines are accepted and ignored.
    if (c == nullptr || stage->planes == nullptr || stage->lines_coded >= stage->height) {
        return 1;
    }
    const int64_t row = stage->lines_received % stage->cycle_lines;
    stage->layout.split(static_cast<const uint8_t*>(arg), stage->width, stage->planes,
                        row * stage->plane_line_bytes);
    ++stage->lines_received;
    // Coding waits for a full cycle or the last line of the image, which may end a shorter stripe.
    if (stage->lines_received % stage->cycle_lines != 0 && stage->lines_received != stage->height) {
        return 1;
    }
    int32_t n = stage->cycle_lines;
    if (stage->smid && n > stage->height - stage->lines_coded) {
        n = stage->height - stage->lines_coded;
    }
    // For 300 lines in stripes of 128, the targets are 128, 256 and 300, the last cycle having n =
    // 44.
    const uint32_t target = static_cast<uint32_t>(stage->lines_coded + n);
    const int lastPlane = stage->layout.planes - 1;
    while (c->status == 0 && rstJBIGCurrentLine(c) < target &&
           rstJBIGCurrentPlane(c) < stage->layout.planes) {
        const int plane = rstJBIGCurrentPlane(c);
        // An interleaved buffer holds just the current stripe, so its row is the line within the
        // stripe; otherwise it is the line within the image.
        const uint32_t r = stage->smid ? rstJBIGLineInStripe(c) : rstJBIGCurrentLine(c);
        if (r >= static_cast<uint32_t>(stage->buffer_lines)) {
            return INVALID_PARAM;
        }
        rstJBIGEncLine(c, stage->planes[plane] + static_cast<int64_t>(r) * stage->plane_line_bytes);
        // A line counts as coded only when the last plane has it, as the planes before it are
        // coded first.
        if (plane == lastPlane) {
            ++stage->lines_coded;
        }
    }
    if (c->status != 0) {
        return rstJBIGTranslateStatus(c->status);
    }
    if (stage->lines_coded < stage->height) {
        return 1;
    }
    rstJBIGEncFinish(c);
    jbig_stage::put_byte(c, 0xFF, stage->stream);
    jbig_stage::put_byte(c, 0xA9, stage->stream);
    const int32_t answer = c->status == 0 ? 1 : rstJBIGTranslateStatus(c->status);
    free_planes(stage);
    delete c;
    // Release takes a null context as a sign that the code is already finished, so it neither
    // finishes nor deletes it twice.
    stage->context = nullptr;
    return answer;
}

int32_t t43_encoder_release(VantleStage* head) {
    if (head == nullptr) {
        return INVALID_PARAM;
    }
    auto* stage = reinterpret_cast<JBIGT43EncoderStage*>(head);
    // A source that ended before the announced height (the writer reports the short image): the lines
    // it never gave are coded as zero samples, so that every plane's stripes are complete and a decoder
    // reads each line that was written as it was written.
    if (stage->context != nullptr && stage->planes != nullptr && stage->context->status == 0 &&
        stage->lines_received < stage->height) {
        std::vector<uint8_t> pad(static_cast<size_t>(stage->input_line_bytes), 0);
        while (stage->context != nullptr && stage->lines_received < stage->height) {
            const int64_t before = stage->lines_received;
            // Write can answer 1 without taking a line; stopping when the count stands still
            // prevents an endless loop. The last padding line makes write finish the stream and
            // clear the context.
            if (t43_encoder_write(head, pad.data()) != 1 || stage->lines_received == before) {
                break;
            }
        }
    }
    int32_t answer = 1;
    free_planes(stage);
    // Still set only if write did not complete the image. The status must be read before the
    // context is deleted.
    if (stage->context != nullptr) {
        rstJBIGEncFinish(stage->context);
        answer = stage->context->status == 0 ? 1 : rstJBIGTranslateStatus(stage->context->status);
        delete stage->context;
    }
    delete stage;
    return answer;
}

} // namespace

// The second argument is ignored. The three callbacks are handed to the shared factory, which also
// takes the stripe height and coding options.
VantleStage* rstCreateJBIGT43Encoder(RillowStream* stream, int32_t, int32_t l0, int32_t mx, int32_t options) {
    return jbig_stage::create_encoder<JBIGT43EncoderStage>(stream, l0, mx, options, t43_encoder_start,
                                                           t43_encoder_write, t43_encoder_release);
}
