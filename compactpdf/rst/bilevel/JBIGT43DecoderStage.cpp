#include "compactpdf/rst/bilevel/JBIGT43DecoderStage.h"

#include "compactpdf/rst/bilevel/JBIGStageIO_internal.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

/// Reads the T.43 marker segments up to the end of the colour header (ITU-T T.43 7.1). Answers 1 or a
/// library status.
int32_t read_t43_header(JBIGT43DecoderStage* stage) {
    InputStorage* in = stage->storage;
    auto next = [&](int* byte) {
        *byte = in->get();
        return *byte >= 0;
    };
    // A marker: bytes up to 0xFF, then 0xFF fill bytes, then the code.
    auto marker = [&](int* code) {
        int b = 0;
        do {
            if (!next(&b)) {
                return false;
            }
        } while (b != 0xFF);
        do {
            if (!next(&b)) {
                return false;
            }
        } while (b == 0xFF);
        *code = b;
        return true;
    };
    int code = 0;
    if (!marker(&code)) {
        return IO_ERROR;
    }
    if (code != 0xA8) {
        return UNKNOWN_FORMAT;
    }
    bool haveMode = false;
    for (;;) {
        if (!marker(&code)) {
            return IO_ERROR;
        }
        if (code != 0xE1 && code != 0xE3) {
            return INVALID_DATA;
        }
        int64_t length = 0;
        const int lengthBytes = code == 0xE1 ? 2 : 4;
        for (int i = 0; i < lengthBytes; ++i) {
            int b = 0;
            if (!next(&b)) {
                return IO_ERROR;
            }
            length = (length << 8) | b;
        }
        int64_t left = length - lengthBytes;
        uint8_t id[6];
        for (uint8_t& b : id) {
            int v = 0;
            if (!next(&v)) {
                return IO_ERROR;
            }
            b = static_cast<uint8_t>(v);
        }
        if (id[0] != 'G' || id[2] != 'F' || id[3] != 'A' || id[4] != 'X') {
            return INVALID_DATA;
        }
        left -= 6;
        const int kind = id[5];
        if (kind == 0) {
            if (left != 10) {
                return INVALID_DATA;
            }
            uint8_t v[10];
            for (uint8_t& b : v) {
                int x = 0;
                if (!next(&x)) {
                    return IO_ERROR;
                }
                b = static_cast<uint8_t>(x);
            }
            stage->mode = v[5];
            stage->depths[0] = v[6];
            stage->depths[1] = v[7];
            stage->depths[2] = v[8];
            haveMode = true;
        } else if (kind == 3) {
            uint8_t v[6];
            for (uint8_t& b : v) {
                int x = 0;
                if (!next(&x)) {
                    return IO_ERROR;
                }
                b = static_cast<uint8_t>(x);
            }
            const bool wide = v[0] != 0 || v[1] != 0;
            const uint32_t entries = (static_cast<uint32_t>(v[2]) << 24) |
                                     (static_cast<uint32_t>(v[3]) << 16) |
                                     (static_cast<uint32_t>(v[4]) << 8) | v[5];
            if (entries != 0 && (entries & 0x80000000u) == 0) {
                if (entries > 256) {
                    return NOT_IMPLEMENTED;
                }
                stage->palette.reset(new (std::nothrow) uint8_t[768]());
                if (!stage->palette) {
                    return NOT_ENOUGH_MEMORY;
                }
                for (uint32_t i = 0; i < entries; ++i) {
                    for (int ch = 0; ch < 3; ++ch) {
                        int hi = 0;
                        int lo = 0;
                        if (!next(&hi) || (wide && !next(&lo))) {
                            return IO_ERROR;
                        }
                        // 12-bit components keep their top 8 bits.
                        stage->palette[static_cast<size_t>(ch) * 256 + i] =
                            static_cast<uint8_t>(wide ? ((hi << 4) | (lo >> 4)) : hi);
                    }
                }
            }
        } else if (kind == 0xFF) {
            return haveMode ? 1 : INVALID_DATA;
        } else {
            // Kinds 1 and 2 (and others) are passed over.
            for (int64_t i = 0; i < left; ++i) {
                int b = 0;
                if (!next(&b)) {
                    return IO_ERROR;
                }
            }
        }
    }
}

/// The next byte of the storage at the stream's position, or -1 past its end.
int raw_byte(JBIGT43PlaneStream* in) {
    if (in->position >= in->end) {
        return -1;
    }
    if (in->storage->tell() != in->position) {
        in->storage->seek(in->position);
    }
    const int b = in->storage->get();
    if (b < 0) {
        return -1;
    }
    ++in->position;
    return b;
}

/// Reads a 4-byte big-endian value into v; false at the end of the data.
bool raw_u32(JBIGT43PlaneStream* in, uint32_t* v) {
    *v = 0;
    for (int i = 0; i < 4; ++i) {
        const int b = raw_byte(in);
        if (b < 0) {
            return false;
        }
        *v = (*v << 8) | static_cast<uint32_t>(b);
    }
    return true;
}

/// Queues the marker segment ESC code with its fixed parameters (count bytes) to be handed on; false at the
/// end of the data.
bool queue_segment(JBIGT43PlaneStream* in, int code, int count) {
    in->queued[0] = 0xFF;
    in->queued[1] = static_cast<uint8_t>(code);
    for (int i = 0; i < count; ++i) {
        const int b = raw_byte(in);
        if (b < 0) {
            return false;
        }
        in->queued[2 + i] = static_cast<uint8_t>(b);
    }
    in->queued_count = 2 + count;
    in->queued_at = 0;
    return true;
}

/// Passes over one stripe data entity of another plane, up to and with its end marker (ITU-T T.82 6.2.2:
/// SDNORM or SDRST; ESC STUFF stands for a 0xFF byte). ABORT, or a marker that cannot stand in a stripe,
/// is queued for the plane's context, which fails on it. False at the end of the data.
bool skip_stripe(JBIGT43PlaneStream* in) {
    for (;;) {
        int b = raw_byte(in);
        if (b < 0) {
            return false;
        }
        if (b != 0xFF) {
            continue;
        }
        b = raw_byte(in);
        if (b < 0) {
            return false;
        }
        if (b == 0x02 || b == 0x03) {
            return true;
        }
        if (b != 0x00) {
            in->queued[0] = 0xFF;
            in->queued[1] = static_cast<uint8_t>(b);
            in->queued_count = 2;
            in->queued_at = 0;
            in->state = JBIGT43PlaneStream::State::Data;
            return true;
        }
    }
}

/// The next byte of a plane's share of interleaved data (see JBIGT43PlaneStream), or -1 at its end. The
/// colour stream's end marker (0xFF 0xA9) where a stripe or a marker segment could begin ends the data.
int interleaved_byte(JBIGT43PlaneStream* in) {
    using State = JBIGT43PlaneStream::State;
    for (;;) {
        if (in->queued_at < in->queued_count) {
            return in->queued[in->queued_at++];
        }
        if (in->pass_left > 0) {
            --in->pass_left;
            return raw_byte(in);
        }
        if (in->state == State::Data) {
            const int b = raw_byte(in);
            if (b >= 0 && in->escape) {
                in->escape = false;
                if (b == 0x02 || b == 0x03) {
                    // The end of this plane's stripe: the other planes' stripes follow.
                    in->skips_left = in->others;
                    in->state = in->others > 0 ? State::Skipping : State::Segments;
                }
            } else if (b == 0xFF) {
                in->escape = true;
            }
            return b;
        }
        // Between stripes: a marker segment, the end of the data, or a stripe.
        const int b0 = raw_byte(in);
        if (b0 < 0) {
            return -1;
        }
        const int b1 = b0 == 0xFF ? raw_byte(in) : -1;
        if (b0 == 0xFF && (b1 < 0 || b1 == 0xA9)) {
            return -1;
        }
        const bool own = in->state == State::Segments;
        if (b0 == 0xFF && b1 == 0x05) { // NEWLEN: the height of every plane
            if (!queue_segment(in, 0x05, 4)) {
                return -1;
            }
        } else if (b0 == 0xFF && b1 == 0x06) { // ATMOVE: line, tx, ty; for the stripe that follows
            if (!queue_segment(in, 0x06, 6)) {
                return -1;
            }
            in->queued_count = own ? in->queued_count : 0;
        } else if (b0 == 0xFF && b1 == 0x07) { // COMMENT: length, then the comment
            uint32_t length = 0;
            if (!raw_u32(in, &length)) {
                return -1;
            }
            if (own) {
                in->queued[0] = 0xFF;
                in->queued[1] = 0x07;
                for (int i = 0; i < 4; ++i) {
                    in->queued[2 + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
                }
                in->queued_count = 6;
                in->queued_at = 0;
                in->pass_left = length;
            } else {
                in->position =
                    static_cast<int32_t>(std::min<int64_t>(int64_t{in->position} + length, in->end));
            }
        } else if (b0 == 0xFF && b1 == 0x04) { // ABORT
            queue_segment(in, 0x04, 0);
        } else if (own) {
            // The plane's own stripe begins.
            in->position -= b0 == 0xFF ? 2 : 1;
            in->state = State::Data;
        } else {
            in->position -= b0 == 0xFF ? 2 : 1;
            if (!skip_stripe(in)) {
                return -1;
            }
            if (in->state == State::Skipping && --in->skips_left == 0) {
                in->state = State::Segments;
            }
        }
    }
}

/// Input function of a plane's context: the plane's share of the data, then the end of the data.
int get_plane_byte(JBIGContext* c, void* user) {
    auto* in = static_cast<JBIGT43PlaneStream*>(user);
    const int b = in->state == JBIGT43PlaneStream::State::Contiguous ? raw_byte(in) : interleaved_byte(in);
    if (b < 0) {
        rstJBIGSetStatus(c, JBIG_IO);
        return 0;
    }
    return b;
}

/// Where a plane's part of the data begins, and the height in force there.
struct PlaneStart {
    int32_t position;
    uint32_t yd;
};

/// Finds where the parts of planes 1 to P - 1 begin in a stream whose planes come one after the other,
/// without decoding: from the storage's position (just after the JBIG header) the stripe data entities
/// are counted by their end markers (ITU-T T.82 6.2.2: SDNORM or SDRST; ESC STUFF stands for a 0xFF
/// byte), the floating marker segments between them passed over (6.2.6; NEWLEN changes the height and so
/// the stripes of each plane), and each plane has ceil(YD / L0) of them. Costs a pass over the bytes and
/// no memory beyond the answer. Answers 1, IO_ERROR when the data ends or aborts before the last plane
/// begins, or INVALID_DATA for a marker that cannot stand where it does.
int32_t find_plane_starts(InputStorage* in, const JBIGContext& header, std::vector<PlaneStart>& starts) {
    uint32_t yd = header.yd;
    const uint64_t l0 = header.l0;
    starts.push_back({in->tell(), yd});
    uint64_t stripe = 0;
    auto read_u32 = [&](uint32_t* v) {
        *v = 0;
        for (int i = 0; i < 4; ++i) {
            const int b = in->get();
            if (b < 0) {
                return false;
            }
            *v = (*v << 8) | static_cast<uint32_t>(b);
        }
        return true;
    };
    // Counts one more stripe of the current plane; when the plane is complete the next plane begins here.
    auto plane_done = [&]() {
        if (stripe >= (uint64_t{yd} + l0 - 1) / l0) {
            stripe = 0;
            starts.push_back({in->tell(), yd});
        }
    };
    bool between = true; // between stripe data entities, where floating marker segments may stand
    while (starts.size() < header.p) {
        int b = in->get();
        if (b < 0) {
            return IO_ERROR;
        }
        if (b != 0xFF) {
            between = false;
            continue;
        }
        const int code = in->get();
        if (code < 0) {
            return IO_ERROR;
        }
        switch (code) {
        case 0x00: // ESC STUFF: a 0xFF byte of the data
            between = false;
            break;
        case 0x02: // SDNORM
        case 0x03: // SDRST
            ++stripe;
            between = true;
            plane_done();
            break;
        case 0x04: // ABORT
            return IO_ERROR;
        case 0x05: { // NEWLEN
            uint32_t newYd = 0;
            if (!between || (header.options & JBIG_VLENGTH) == 0) {
                return INVALID_DATA;
            }
            if (!read_u32(&newYd)) {
                return IO_ERROR;
            }
            yd = newYd;
            if (stripe > 0) {
                plane_done();
            }
            break;
        }
        case 0x06:   // ATMOVE: line, tx, ty
        case 0x07: { // COMMENT: length, then the comment
            uint32_t value = 0;
            if (!between) {
                return INVALID_DATA;
            }
            if (!read_u32(&value)) {
                return IO_ERROR;
            }
            const int64_t skip = code == 0x06 ? 2 : int64_t{value};
            const int64_t to = int64_t{in->tell()} + skip;
            if (to > in->size()) {
                return IO_ERROR;
            }
            in->seek(static_cast<int32_t>(to));
            break;
        }
        default:
            return INVALID_DATA;
        }
    }
    return 1;
}

/// Makes the context of every plane over its share of the data, from the header just read by the stage's
/// context and positioned after it. Answers 1 or the status the first read is to answer.
int32_t open_plane_streams(JBIGT43DecoderStage* stage) {
    const JBIGContext& header = *stage->context;
    InputStorage* storage = stage->storage;
    const bool interleaved = rstJBIGPlanesInterleaved(header.order) == 1 && header.p > 1;
    // The colour stream's end marker is no part of the last plane's data.
    int32_t dataEnd = storage->size();
    const int32_t headerEnd = storage->tell();
    if (dataEnd - headerEnd >= 2) {
        storage->seek(dataEnd - 2);
        const int b0 = storage->get();
        const int b1 = storage->get();
        if (b0 == 0xFF && b1 == 0xA9) {
            dataEnd -= 2;
        }
        storage->seek(headerEnd);
    }
    std::vector<PlaneStart> starts;
    if (interleaved) {
        starts.assign(header.p, PlaneStart{headerEnd, header.yd});
    } else {
        const int32_t found = find_plane_starts(storage, header, starts);
        if (found != 1) {
            return found;
        }
    }
    stage->streams.resize(header.p);
    for (size_t p = 0; p < stage->streams.size(); ++p) {
        JBIGT43PlaneStream& s = stage->streams[p];
        s.storage = storage;
        s.position = starts[p].position;
        s.end = !interleaved && p + 1 < starts.size() ? starts[p + 1].position : dataEnd;
        if (interleaved) {
            s.others = static_cast<int32_t>(header.p) - 1;
            s.skips_left = static_cast<int32_t>(p);
            s.state = p == 0 ? JBIGT43PlaneStream::State::Segments : JBIGT43PlaneStream::State::Skipping;
        }
        s.context.reset(new (std::nothrow) JBIGContext());
        s.line.reset(new (std::nothrow) uint8_t[static_cast<size_t>(stage->plane_line_bytes)]);
        if (!s.context || !s.line) {
            return NOT_ENOUGH_MEMORY;
        }
        // One plane of the image's size and coding, from the height in force where its part begins; it
        // reads the marker segments before its first stripe itself.
        JBIGContext* c = s.context.get();
        rstJBIGDecInit(c, 3, 1, 4, sizeof(JBIGContext));
        rstJBIGDecSetInput(c, get_plane_byte, &s);
        c->dl = header.dl;
        c->d = header.d;
        c->p = 1;
        c->fill = header.fill;
        c->xd = header.xd;
        c->yd = starts[p].yd;
        c->l0 = header.l0;
        c->mx = header.mx;
        c->my = header.my;
        c->order = header.order;
        c->options = header.options;
        if (rstJBIGDecBeginImage(c) != 0) {
            return rstJBIGTranslateStatus(c->status);
        }
    }
    return 1;
}

/// The next line: the next line of every plane. Answers 1, 0 when a plane has ended (at the height a
/// NEWLEN gave it, or where the data of an image of unknown height ended), or a library status.
int32_t read_plane_streams(JBIGT43DecoderStage* stage, uint8_t* out) {
    if (stage->streams_failure != 1) {
        return stage->streams_failure;
    }
    for (const JBIGT43PlaneStream& s : stage->streams) {
        const JBIGContext* c = s.context.get();
        if (c->status == 0 &&
            (rstJBIGCurrentLine(c) >= c->yd || c->yd <= static_cast<uint32_t>(stage->delivered))) {
            return 0;
        }
    }
    uint8_t* rows[JBIGContext::kMaxPlanes];
    for (size_t p = 0; p < stage->streams.size(); ++p) {
        JBIGT43PlaneStream& s = stage->streams[p];
        std::memset(s.line.get(), 0, static_cast<size_t>(stage->plane_line_bytes));
        if (rstJBIGDecLine(s.context.get(), s.line.get()) != 0) {
            stage->streams_failure = rstJBIGTranslateStatus(s.context->status);
            return stage->streams_failure;
        }
        rows[p] = s.line.get();
    }
    if (!stage->layout.merge(rows, 0, stage->xd, out)) {
        stage->streams_failure = INVALID_DATA;
        return stage->streams_failure;
    }
    return 1;
}

int32_t t43_decoder_info(VantleStage* head, void* arg) {
    auto* stage = reinterpret_cast<JBIGT43DecoderStage*>(head);
    auto* out = static_cast<VantleImageInfo*>(arg);
    out->width = stage->xd;
    out->height = stage->count;
    out->pixel_type = stage->layout.pixel_type;
    out->channel_order = stage->layout.components == 3 ? 0x10200 : 0;
    out->colormap = stage->palette.get();
    return 1;
}

int32_t t43_decoder_read(VantleStage* head, void* arg) {
    auto* stage = reinterpret_cast<JBIGT43DecoderStage*>(head);
    if (stage->delivered >= stage->count) {
        return 1;
    }
    const int32_t s = read_plane_streams(stage, static_cast<uint8_t*>(arg));
    if (s == 1) {
        ++stage->delivered;
    }
    return s;
}

int32_t t43_decoder_release(VantleStage* head) {
    if (head == nullptr) {
        return INVALID_PARAM;
    }
    auto* stage = reinterpret_cast<JBIGT43DecoderStage*>(head);
    delete stage->context;
    delete stage;
    return 1;
}

} // namespace

JBIGT43DecoderStage* rstCreateJBIGT43Decoder(InputStorage* storage, uint32_t first, uint32_t count, int32_t,
                                             int32_t* failure) {
    int32_t unused = 0;
    int32_t& why = failure != nullptr ? *failure : unused;
    why = 1;
    if (storage == nullptr) {
        why = INVALID_PARAM;
        return nullptr;
    }
    const int32_t position = storage->tell();
    std::unique_ptr<JBIGT43DecoderStage> stage(new (std::nothrow) JBIGT43DecoderStage());
    if (stage) {
        stage->context = new (std::nothrow) JBIGContext();
    }
    if (!stage || stage->context == nullptr) {
        why = NOT_ENOUGH_MEMORY;
    }
    if (why == 1) {
        stage->storage = storage;
        rstJBIGDecInit(stage->context, 3, 1, 4, sizeof(JBIGContext));
        rstJBIGDecSetInput(stage->context, jbig_stage::get_byte, storage);
        why = read_t43_header(stage.get());
    }
    int32_t headerEnd = 0;
    if (why == 1) {
        rstJBIGDecReadHeader(stage->context);
        if (stage->context->status != 0) {
            why = rstJBIGTranslateStatus(stage->context->status);
        }
        headerEnd = storage->tell();
    }
    JBIGContext* c = why == 1 ? stage->context : nullptr;
    if (why == 1) {
        const uint32_t yd = std::min<uint32_t>(c->yd, 0x7FFFFFFFu);
        // Decoding starts at the first line.
        if (first != 0 || first >= yd) {
            why = INVALID_PARAM;
        } else if (static_cast<uint64_t>(first) + count > yd) {
            count = yd - first;
        }
    }
    if (why == 1) {
        stage->layout = JBIGT43Layout::of_mode(stage->mode, stage->depths);
        // The planes the header announces must be the planes the pixels are made of.
        if (!stage->layout.ok() || stage->layout.planes != c->p) {
            why = INVALID_CSPACE;
        } else if (rstJBIGPlanesInterleaved(c->order) < 0) {
            // An order of the planes' stripes the JBIG standard forbids: no plane can be found in it.
            why = INVALID_DATA;
        }
    }
    if (why == 1) {
        stage->head.status = 1;
        stage->head.callback1 = t43_decoder_info;
        stage->head.callback2 = t43_decoder_read;
        stage->head.callback3 = t43_decoder_release;
        stage->count = static_cast<int32_t>(std::min<uint32_t>(count, 0x7FFFFFFFu));
        stage->xd = static_cast<int32_t>(c->xd);
        stage->yd = static_cast<int32_t>(std::min<uint32_t>(c->yd, 0x7FFFFFFFu));
        stage->smid = static_cast<uint8_t>(rstJBIGPlanesInterleaved(c->order));
        stage->stripe_lines = static_cast<int32_t>(std::min<uint32_t>(c->l0, 0x7FFFFFFFu));
        stage->plane_line_bytes = (stage->xd + 7) / 8;
        stage->output_line_bytes = static_cast<int32_t>(
            (static_cast<int64_t>(stage->xd) * stage->layout.output_bits_per_pixel() + 7) / 8);
        stage->streams_failure = 1;
    }
    if (why == 1) {
        rstJBIGDecBeginImage(c);
        if (c->status != 0) {
            why = rstJBIGTranslateStatus(c->status);
        }
    }
    if (why == 1) {
        // The planes' shares are found from just after the JBIG header; a stream whose parts are not all
        // there fails at its first line, as decoding it would.
        storage->seek(headerEnd);
        stage->streams_failure = open_plane_streams(stage.get());
        if (stage->streams_failure == NOT_ENOUGH_MEMORY) {
            why = NOT_ENOUGH_MEMORY;
        }
    }
    if (why != 1) {
        if (stage) {
            delete stage->context;
            stage->context = nullptr;
        }
        storage->seek(position);
        return nullptr;
    }
    return stage.release();
}
