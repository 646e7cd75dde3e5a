#include "compactpdf/rst/bilevel/JBIGT43DecoderStage.h"

#include "compactpdf/rst/bilevel/JBIGStageIO_internal.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The most the plane buffers of one image may take (an unknown or huge height without interleaved
// planes would ask for the whole image at once).
constexpr uint64_t kMaxBufferBytes = uint64_t{1} << 30;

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

void free_planes(JBIGT43DecoderStage* stage) {
    if (stage->planes != nullptr) {
        for (int p = 0; p < stage->layout.planes; ++p) {
            delete[] stage->planes[p];
        }
        delete[] stage->planes;
        stage->planes = nullptr;
    }
}

/// Input function of a plane's context: the bytes of its part of the storage, then the end of the data.
int get_plane_byte(JBIGContext* c, void* user) {
    auto* in = static_cast<JBIGT43PlaneStream*>(user);
    if (in->position >= in->end) {
        rstJBIGSetStatus(c, JBIG_IO);
        return 0;
    }
    if (in->storage->tell() != in->position) {
        in->storage->seek(in->position);
    }
    const int b = in->storage->get();
    if (b < 0) {
        rstJBIGSetStatus(c, JBIG_IO);
        return 0;
    }
    ++in->position;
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

/// Makes the context of every plane over its part of the data, from the header just read by the stage's
/// context and positioned after it. Answers 1 or the status the first read is to answer.
int32_t open_plane_streams(JBIGT43DecoderStage* stage) {
    const JBIGContext& header = *stage->context;
    std::vector<PlaneStart> starts;
    const int32_t found = find_plane_starts(stage->storage, header, starts);
    if (found != 1) {
        return found;
    }
    stage->streams.resize(header.p);
    for (size_t p = 0; p < stage->streams.size(); ++p) {
        JBIGT43PlaneStream& s = stage->streams[p];
        s.storage = stage->storage;
        s.position = starts[p].position;
        s.end = p + 1 < starts.size() ? starts[p + 1].position : stage->storage->size();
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

/// The next line of a stream read plane by plane: the next line of every plane, white past a plane's
/// height (a NEWLEN shortened it).
int32_t read_plane_streams(JBIGT43DecoderStage* stage, uint8_t* out) {
    if (stage->streams_failure != 1) {
        return stage->streams_failure;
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
    stage->layout.merge(rows, 0, stage->xd, out);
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

/// Grows every plane buffer to hold at least rows lines (at most buffer_lines): the buffers follow the lines
/// actually decoded, so a header announcing a huge image costs nothing until its data is there. False when
/// the memory is not there.
bool ensure_rows(JBIGT43DecoderStage* stage, int32_t rows) {
    if (rows <= stage->allocated_lines) {
        return true;
    }
    const int32_t doubled =
        stage->allocated_lines > 0x3FFFFFFF ? stage->buffer_lines : stage->allocated_lines * 2;
    const int32_t target = std::min(stage->buffer_lines, std::max({rows, doubled, 64}));
    const size_t lineBytes = static_cast<size_t>(stage->plane_line_bytes);
    const size_t oldBytes = static_cast<size_t>(stage->allocated_lines) * lineBytes;
    const size_t newBytes = static_cast<size_t>(target) * lineBytes;
    for (int p = 0; p < stage->layout.planes; ++p) {
        auto* grown = new (std::nothrow) uint8_t[newBytes];
        if (grown == nullptr) {
            return false;
        }
        if (stage->planes[p] != nullptr) {
            std::memcpy(grown, stage->planes[p], oldBytes);
            delete[] stage->planes[p];
        } else {
            std::memset(grown, 0, oldBytes);
        }
        std::memset(grown + oldBytes, 0, newBytes - oldBytes);
        stage->planes[p] = grown;
    }
    stage->allocated_lines = target;
    return true;
}

/// Decodes the next cycle of lines of every plane into the plane buffers.
int32_t decode_cycle(JBIGT43DecoderStage* stage) {
    JBIGContext* c = stage->context;
    const int32_t first = stage->lines_decoded;
    const int32_t n =
        stage->smid ? std::min(stage->stripe_lines, stage->count - stage->lines_decoded) : stage->count;
    const uint32_t target = static_cast<uint32_t>(first + n);
    const int lastPlane = stage->layout.planes - 1;
    while (c->status == 0 && rstJBIGCurrentLine(c) < target &&
           rstJBIGCurrentPlane(c) < stage->layout.planes) {
        const int plane = rstJBIGCurrentPlane(c);
        const uint32_t row =
            stage->smid ? rstJBIGLineInStripe(c) : rstJBIGCurrentLine(c) - static_cast<uint32_t>(first);
        if (row >= static_cast<uint32_t>(stage->buffer_lines)) {
            return INVALID_PARAM;
        }
        if (!ensure_rows(stage, static_cast<int32_t>(row) + 1)) {
            return NOT_ENOUGH_MEMORY;
        }
        rstJBIGDecLine(c, stage->planes[plane] + static_cast<int64_t>(row) * stage->plane_line_bytes);
        if (plane == lastPlane && c->status == 0) {
            ++stage->lines_decoded;
        }
    }
    if (c->status != 0) {
        return rstJBIGTranslateStatus(c->status);
    }
    if (stage->lines_decoded == first) {
        // Nothing could be decoded (a height shortened by NEWLEN): the rest of the image is white.
        if (!ensure_rows(stage, stage->buffer_lines)) {
            return NOT_ENOUGH_MEMORY;
        }
        for (int p = 0; p < stage->layout.planes; ++p) {
            std::memset(stage->planes[p], 0,
                        static_cast<size_t>(stage->buffer_lines) *
                            static_cast<size_t>(stage->plane_line_bytes));
        }
        stage->lines_decoded = std::min(stage->count, first + n);
    }
    return 1;
}

int32_t t43_decoder_read(VantleStage* head, void* arg) {
    auto* stage = reinterpret_cast<JBIGT43DecoderStage*>(head);
    if (stage->delivered >= stage->count) {
        return 1;
    }
    if (stage->line_by_line) {
        const int32_t s = read_plane_streams(stage, static_cast<uint8_t*>(arg));
        if (s == 1) {
            ++stage->delivered;
        }
        return s;
    }
    if (stage->delivered >= stage->lines_decoded) {
        const int32_t s = decode_cycle(stage);
        if (s != 1) {
            return s;
        }
    }
    const int64_t row = stage->delivered % stage->cycle_lines;
    stage->layout.merge(stage->planes, row * stage->plane_line_bytes, stage->xd, static_cast<uint8_t*>(arg));
    ++stage->delivered;
    return 1;
}

int32_t t43_decoder_release(VantleStage* head) {
    if (head == nullptr) {
        return INVALID_PARAM;
    }
    auto* stage = reinterpret_cast<JBIGT43DecoderStage*>(head);
    free_planes(stage);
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
        // Decoding starts at the first line: the planes are buffered a stripe at a time from there.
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
        stage->smid = c->order & JBIG_SMID;
        stage->stripe_lines = static_cast<int32_t>(std::min<uint32_t>(c->l0, 0x7FFFFFFFu));
        stage->cycle_lines = stage->smid ? std::min(stage->stripe_lines, stage->count) : stage->count;
        stage->cycle_lines = std::max(stage->cycle_lines, 1);
        stage->buffer_lines = stage->cycle_lines;
        stage->plane_line_bytes = (stage->xd + 7) / 8;
        stage->output_line_bytes =
            static_cast<int32_t>((static_cast<int64_t>(stage->xd) * stage->layout.bits_per_pixel() + 7) / 8);
        // Planes one after the other (or one plane) are read line by line, each plane from its own part of
        // the data; planes interleaved stripe by stripe are buffered a stripe of every plane at a time, and
        // sizes that cannot be held are refused. The buffers themselves are made as lines are decoded
        // (ensure_rows).
        stage->line_by_line = !stage->smid || c->p == 1;
        stage->streams_failure = 1;
        const uint64_t planeBytes = static_cast<uint64_t>(stage->buffer_lines) * stage->plane_line_bytes;
        stage->allocated_lines = 0;
        if (!stage->line_by_line) {
            stage->planes =
                planeBytes * c->p <= kMaxBufferBytes ? new (std::nothrow) uint8_t*[c->p]() : nullptr;
            if (stage->planes == nullptr) {
                why = NOT_ENOUGH_MEMORY;
            }
        }
    }
    if (why == 1) {
        rstJBIGDecBeginImage(c);
        if (c->status != 0) {
            why = rstJBIGTranslateStatus(c->status);
        }
    }
    if (why == 1 && stage->line_by_line) {
        // The planes' parts are found from just after the JBIG header; a stream whose parts are not all
        // there fails at its first line, as decoding it would.
        storage->seek(headerEnd);
        stage->streams_failure = open_plane_streams(stage.get());
        if (stage->streams_failure == NOT_ENOUGH_MEMORY) {
            why = NOT_ENOUGH_MEMORY;
        }
    }
    if (why != 1) {
        if (stage) {
            free_planes(stage.get());
            delete stage->context;
            stage->context = nullptr;
        }
        storage->seek(position);
        return nullptr;
    }
    return stage.release();
}
