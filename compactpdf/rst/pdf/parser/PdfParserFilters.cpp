// Stream decoders of the PDF parser (ISO 32000-1, 7.4): ASCIIHexDecode, ASCII85Decode, RunLengthDecode,
// FlateDecode (zlib's inflate), LZWDecode, and the predictor stage of /DecodeParms (7.4.4.4: TIFF
// predictor 2 and the PNG row filters of ISO/IEC 15948, 9). Each decoder is a state record in the region
// that was current when its stream was opened; it takes over the stream's source and functions and
// keeps them as the source under it.

#include "compactpdf/rst/pdf/parser/PdfParser_internal.h"

#include <zlib.h>

#include <cstring>

namespace {

// One readable layer under a decoder: a handle plus the functions that act on it. Bytes are
// pulled, not pushed. A read on the stream enters the decoder pushed last, whose get_next asks its
// own below for input, and so on down to the source the stream had at first. Each layer keeps its
// progress in its own state record, so decoding can stop after any byte and go on later.
struct PdfSource {
    void* handle;
    PdfGetByte get_byte;
    PdfReadBlock read_block;
    PdfClose close;

    int get() const { return get_byte(handle); }
    int read(uint8_t* buffer, int n) const { return read_block(handle, buffer, n); }
};

// Puts a decoder in front of the stream; the stream's previous source is stored in *below.
template <typename State> State* push_decoder(PdfStream* s, int (*get)(void*)) {
    auto* state = static_cast<State*>(rstPDFAlloc(sizeof(State)));
    *state = State{};
    // The old source must be saved before the lines below overwrite the stream's fields, or the
    // decoder would end up reading from itself.
    state->below = PdfSource{s->source, s->get_byte, s->read_block, s->close};
    s->source = state;
    s->get_byte = get;
    // Block reads go through the same get_next as single bytes, so the two can be mixed without
    // losing the position. A count below n means that the decoder has ended, not that more may
    // follow.
    s->read_block = [](void* handle, uint8_t* buffer, int n) {
        int done = 0;
        auto* st = static_cast<State*>(handle);
        while (done < n) {
            const int c = st->get_next();
            if (c < 0) {
                break;
            }
            buffer[done++] = static_cast<uint8_t>(c);
        }
        return done;
    };
    // The decoder's own finish runs first. The layers below are closed only for a nonzero flag,
    // which is handed on so that each lower decoder decides by the same rule.
    s->close = [](void* handle, int flag) {
        auto* st = static_cast<State*>(handle);
        st->finish();
        if (flag != 0 && st->below.close != nullptr) {
            st->below.close(st->below.handle, flag);
        }
    };
    return state;
}

template <typename State> int get_of(void* handle) {
    return static_cast<State*>(handle)->get_next();
}

// NUL, tab, line feed, form feed, carriage return and space, the white space of PDF syntax.
// Vertical tab (11) is not in the set, so both ASCII decoders raise a syntax error on it.
bool is_filter_white(int c) {
    return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}

// ---------------------------------------------------------------------------------------------------
// ASCIIHexDecode (7.4.2): pairs of hex digits up to ">"; an odd final digit reads as if a 0 followed it,
// so the last byte a writer meant is not lost.

struct HexState {
    int ended;
    PdfSource below;

    // Gives the next digit's value, 0 to 15, or -1 for both ">" and the end of the data, so hex
    // data without its ">" still decodes.
    int digit() {
        for (;;) {
            const int c = below.get();
            if (c < 0 || c == '>') {
                return -1;
            }
            if (is_filter_white(c)) {
                continue;
            }
            const int v = rstPDFHexValue(c);
            if (v < 0) {
                rstPDFRaise(PDF_CODE_SYNTAX);
            }
            return v;
        }
    }
    // "4A>" gives 4 * 16 + 10 = 74 and then -1; "7>" gives 7 * 16 = 112.
    int get_next() {
        if (ended) {
            return -1;
        }
        const int high = digit();
        if (high < 0) {
            ended = 1;
            return -1;
        }
        const int low = digit();
        if (low < 0) {
            // Set before the last byte is returned: the ">" is already consumed, and another
            // digit() would read past it into whatever follows.
            ended = 1;
            return high * 16;
        }
        return high * 16 + low;
    }
    void finish() {}
};

// ---------------------------------------------------------------------------------------------------
// ASCII85Decode (7.4.3): groups of five digits "!".."u" give four bytes; "z" four zero bytes; "~>" ends.

struct A85State {
    uint32_t value;
    // Bytes of group not yet handed out; count is how many of its bytes are valid, 4 except in a
    // short final group.
    int left;
    int count;
    int ended;
    uint8_t group[4];
    PdfSource below;

    // Both marks lie outside the digit range 0 to 84, so one int can carry a digit or a mark.
    static constexpr int kMarkZ = 100;
    static constexpr int kMarkEnd = 101;

    int digit() {
        for (;;) {
            const int c = below.get();
            if (c < 0) {
                return kMarkEnd;
            }
            if (is_filter_white(c)) {
                continue;
            }
            if (c >= '!' && c <= 'u') {
                return c - '!';
            }
            if (c == 'z') {
                return kMarkZ;
            }
            if (c == '~') {
                below.get(); // the ">" of "~>", whatever it is
                return kMarkEnd;
            }
            rstPDFRaise(PDF_CODE_SYNTAX);
        }
    }
    int get_next() {
        // Tested before ended, because a short final group sets ended while its bytes are still
        // waiting here. The index count - left runs upwards from 0 as left falls.
        if (left > 0) {
            return group[count - left--];
        }
        if (ended) {
            return -1;
        }
        const int first = digit();
        if (first == kMarkEnd) {
            ended = 1;
            return -1;
        }
        count = 4;
        if (first == kMarkZ) {
            value = 0;
        } else {
            // Powers of 85 from 85^4 down to 1, the first digit weighing most. "87cUR" has the
            // digits 23, 22, 66, 52, 49, which sum to 1214606444 = 0x48656C6C, the bytes of
            // "Hell".
            static constexpr uint32_t kWeights[5] = {52200625u, 614125u, 7225u, 85u, 1u};
            value = static_cast<uint32_t>(first) * kWeights[0];
            for (int k = 1; k < 5; ++k) {
                const int d = digit();
                if (d == kMarkEnd || d == kMarkZ) {
                    ended = 1;
                    // A lone digit can't make up a whole byte, so it is dropped and the data ends
                    // here.
                    if (k == 1) {
                        return -1;
                    }
                    // The missing digits count as "u" (84): a partial group of k digits gives k - 1 bytes.
                    for (int m = k; m < 5; ++m) {
                        // Padding with the highest digit makes up for what the writer cut off. The
                        // byte 0x48 is written as "8,", digits 23 and 11: padded with zeros the
                        // value would be 1207369750, whose top byte is 0x47, while adding 614124
                        // gives 0x48005F02 and the right byte.
                        value += 84u * kWeights[m];
                    }
                    count = k - 1;
                    break;
                }
                value += static_cast<uint32_t>(d) * kWeights[k];
            }
        }
        // The most significant byte comes first. All four are stored even for a short group; count
        // keeps the surplus ones from being handed out.
        for (int k = 0; k < 4; ++k) {
            group[k] = static_cast<uint8_t>(value >> (24 - 8 * k));
        }
        left = count;
        return group[count - left--];
    }
    void finish() {}
};

// ---------------------------------------------------------------------------------------------------
// RunLengthDecode (7.4.5)

struct RunLengthState {
    // 128 bytes is the longest literal run, length byte 127 plus 1. A repeated run uses only the
    // first byte.
    uint8_t buffer[128];
    int mode; ///< 0 between runs, 1 literal, 2 repeated
    int left;
    int at;
    int ended;
    PdfSource below;

    int get_next() {
        if (ended) {
            return -1;
        }
        if (left == 0) {
            const int length = below.get();
            // 128 is the end mark; running out of data where a length byte is due ends the stream
            // in the same way.
            if (length < 0 || length == 128) {
                ended = 1;
                return -1;
            }
            if (length < 128) {
                // A literal run cut short by the end of the data gives only the bytes that are there.
                left = below.read(buffer, length + 1);
                mode = 1;
                if (left <= 0) {
                    ended = 1;
                    return -1;
                }
            } else {
                const int byte = below.get();
                if (byte < 0) {
                    ended = 1;
                    return -1;
                }
                buffer[0] = static_cast<uint8_t>(byte);
                // Length bytes 129 to 255 stand for 128 down to 2 copies: 254 gives 257 - 254 = 3.
                left = 257 - length;
                mode = 2;
            }
            at = 0;
        }
        --left;
        return mode == 1 ? buffer[at++] : buffer[0];
    }
    void finish() {}
};

// ---------------------------------------------------------------------------------------------------
// FlateDecode (7.4.4) through zlib. zlib's own memory comes from the region the decoder lives in, so a
// parse that ends early leaves nothing behind.

struct FlateState {
    z_stream* z;
    // Kept because zlib may allocate during a later inflate call, not just in inflateInit, and
    // another region may be current by then.
    PdfRegion* region;
    uint8_t out[4096];
    // Has to live in the state, not on the stack: next_in points into it, and input left over when
    // out is full is used by the next refill.
    uint8_t in[4096];
    int at;
    int fill;
    int finished;
    int source_ended;
    // Set only once inflateInit has succeeded, so that finish calls inflateEnd just for an
    // initialised z_stream, and no more than once.
    int open;
    PdfSource below;

    // Decodes up to 4096 bytes into out, reading input as often as needed. When the data ends part
    // of the way, the bytes gained so far are still delivered; the call after that finds finished
    // set and leaves fill at 0, which get_next reports as the end.
    void refill() {
        fill = 0;
        at = 0;
        if (finished) {
            return;
        }
        z->next_out = out;
        z->avail_out = sizeof out;
        while (z->avail_out > 0 && !finished) {
            // New input is read only when the old is used up, since reading overwrites in.
            // source_ended keeps an exhausted source from being asked again.
            if (z->avail_in == 0 && !source_ended) {
                const int got = below.read(in, sizeof in);
                if (got <= 0) {
                    source_ended = 1;
                } else {
                    z->next_in = in;
                    z->avail_in = static_cast<uInt>(got);
                }
            }
            const int result = inflate(z, source_ended ? Z_FINISH : Z_NO_FLUSH);
            if (result == Z_STREAM_END) {
                finished = 1;
            } else if (result == Z_MEM_ERROR) {
                rstPDFRaise(PDF_CODE_NO_MEMORY);
            } else if (result == Z_NEED_DICT || result < 0) {
                if (result == Z_BUF_ERROR && source_ended) {
                    finished = 1; // truncated data simply ends
                } else if (result != Z_BUF_ERROR) {
                    // Z_BUF_ERROR doesn't get here: it only means that inflate could make no
                    // progress, so the loop goes round again for more input.
                    rstPDFRaise(PDF_CODE_ENCRYPTED);
                }
            }
        }
        fill = static_cast<int>(sizeof out - z->avail_out);
    }
    int get_next() {
        if (at >= fill) {
            refill();
            if (fill == 0) {
                return -1;
            }
        }
        return out[at++];
    }
    void finish() {
        if (open) {
            inflateEnd(z);
            open = 0;
        }
    }
};

// opaque carries the decoder's region. The cast makes the product a size_t instead of a uInt.
voidpf flate_alloc(voidpf opaque, uInt items, uInt size) {
    return rstPDFRegionAlloc(static_cast<PdfRegion*>(opaque), static_cast<size_t>(items) * size);
}

void flate_free(voidpf, voidpf) {} // the region releases everything at once

// ---------------------------------------------------------------------------------------------------
// LZWDecode (7.4.4): codes of 9 to 12 bits, most significant bit first, clear 256, end 257, the code
// width growing one code early unless /EarlyChange is 0.

struct LZWState {
    int first_code;
    // The first two bytes hold the tail of the previous block, the other 256 a fresh one. Codes
    // straddle blocks, and fewer than 12 bits can be left over, so two bytes are enough.
    uint8_t input[2 + 256];
    int bit_position;
    int bit_limit;
    int width;
    int next_code;
    // The code count at which the width grows; doubles from 512 up to 4096, where the width stays
    // at 12.
    int threshold;
    int early; // 1: the width grows one code before the table needs it
    int first_byte;
    int previous;
    int ended;
    // A string is stored as the code of its beginning (prefix) plus one last byte (suffix). An
    // entry's prefix is always a smaller code than its own, so following the chain ends at a plain
    // byte, 0 to 255.
    uint16_t prefix[4096];
    uint8_t suffix[4096];
    // Holds one decoded string, pushed from its last byte to its first, so that popping gives the
    // bytes in reading order.
    uint8_t stack[8192];
    int top;
    PdfSource below;

    static constexpr int kClear = 256;
    static constexpr int kEnd = 257;

    // The tables needn't be cleared: codes above next_code are rejected, and each entry is written
    // again before it can be looked up.
    void reset() {
        width = 9;
        next_code = 258;
        threshold = 512;
    }
    int read_code() {
        if (bit_position + width > bit_limit) {
            const int kept_from = bit_limit / 8 - 2;
            if (kept_from >= 0) {
                input[0] = input[kept_from];
                input[1] = input[kept_from + 1];
            }
            const int got = below.read(input + 2, 256);
            // Moves the position along with the two kept bytes. After a full block bit_limit is
            // 2064; with 9-bit codes the position stops at 2059, becomes 2059 - 2048 = 11, and the
            // 5 unread bits are now bits 11 to 15 of input.
            bit_position -= bit_limit - 16;
            bit_limit = 8 * ((got > 0 ? got : 0) + 2);
            if (bit_position + width > bit_limit) {
                return -1;
            }
        }
        int code = 0;
        for (int k = 0; k < width; ++k) {
            const int bit = (input[bit_position >> 3] >> (7 - (bit_position & 7))) & 1;
            code = (code << 1) | bit;
            ++bit_position;
        }
        return code;
    }
    // Handles the first code at the start or after a clear. It must be a plain byte, as there is
    // no string yet to refer to, and it adds no table entry because that takes a previous code.
    // Callers have already skipped clear codes.
    int emit_first(int code) {
        if (code < 0 || code == kEnd || code > 255) {
            if (code > kEnd) {
                rstPDFRaise(PDF_CODE_SYNTAX);
            }
            ended = 1;
            return -1;
        }
        previous = code;
        first_byte = code;
        return code;
    }
    int get_next() {
        if (top > 0) {
            return stack[--top];
        }
        if (ended) {
            return -1;
        }
        if (first_code) {
            first_code = 0;
            int code = read_code();
            while (code == kClear) {
                code = read_code();
            }
            return emit_first(code);
        }
        const int code = read_code();
        if (code < 0) {
            ended = 1;
            return -1;
        }
        if (code == kClear) {
            // Must come before the next read_code, because the code after a clear is 9 bits wide
            // again.
            reset();
            int next = read_code();
            while (next == kClear) {
                next = read_code();
            }
            return emit_first(next);
        }
        if (code == kEnd) {
            uint8_t drop[256];
            // Reads the source below to its end, so that nothing after the end code is left unread
            // there.
            while (below.read(drop, sizeof drop) > 0) {
            }
            ended = 1;
            return -1;
        }
        if (code > next_code || (code == next_code && next_code >= 4096)) {
            rstPDFRaise(PDF_CODE_SYNTAX); // a code that is not yet defined
        }
        int walk = code;
        // The code being defined by this very step: its string is the previous one plus that
        // string's own first byte. The codes 65, 258 give "A", then "AA", because 258 arrives
        // while next_code is still 258.
        if (code == next_code) {
            stack[top++] = static_cast<uint8_t>(first_byte);
            walk = previous;
        }
        while (walk > 255) {
            stack[top++] = suffix[walk];
            walk = prefix[walk];
        }
        first_byte = walk;
        stack[top++] = static_cast<uint8_t>(walk);
        // The new entry is the previous string plus the first byte of the current one, which is
        // why it can be added only after the walk. A full table stays as it is, and codes go on
        // being decoded with it until a clear.
        if (next_code < 4096) {
            prefix[next_code] = static_cast<uint16_t>(previous);
            suffix[next_code] = static_cast<uint8_t>(first_byte);
            ++next_code;
            // With early at 1 the step from 9 to 10 bits comes when next_code reaches 511, with 0
            // at 512. Being one code off here would misread all codes up to the next clear.
            if (next_code + early == threshold && threshold < 4096) {
                threshold *= 2;
                ++width;
            }
        }
        previous = code;
        return stack[--top];
    }
    void finish() {}
};

// ---------------------------------------------------------------------------------------------------
// Predictors (7.4.4.4). PNG rows: a type byte, then the row filtered per byte with the left neighbour one
// whole pixel back (ceil(colors x bits / 8) bytes, at least 1). TIFF predictor 2: each component is the
// difference to the same component of the pixel on its left, at the component's own bit depth.

struct PredictorState {
    int predictor;
    int colors;
    int bits;
    int columns;
    int row_bytes;
    int pixel_bytes;
    // The row being handed out; previous is the decoded row above it. decode_row swaps the two
    // pointers instead of copying.
    uint8_t* current;
    uint8_t* previous;
    int at;
    int fill;
    int ended;
    PdfSource below;

    int component(const uint8_t* row, int j) const {
        if (bits == 8) {
            return row[j];
        }
        if (bits == 16) {
            return (row[2 * j] << 8) | row[2 * j + 1];
        }
        // Widths 1, 2 and 4 divide 8, so a component never crosses a byte. For bits = 2 and j = 5
        // the bit offset is 10: byte 1, shifted right by 8 - 2 - 2 = 4.
        const int bit = j * bits;
        return (row[bit >> 3] >> (8 - bits - (bit & 7))) & ((1 << bits) - 1);
    }
    void set_component(uint8_t* row, int j, int v) const {
        if (bits == 8) {
            row[j] = static_cast<uint8_t>(v);
        } else if (bits == 16) {
            row[2 * j] = static_cast<uint8_t>(v >> 8);
            row[2 * j + 1] = static_cast<uint8_t>(v);
        } else {
            const int bit = j * bits;
            const int shift = 8 - bits - (bit & 7);
            const int mask = ((1 << bits) - 1) << shift;
            // Only the component's own bits change; its neighbours in the same byte include ones
            // not decoded yet.
            row[bit >> 3] = static_cast<uint8_t>((row[bit >> 3] & ~mask) | ((v << shift) & mask));
        }
    }
    // Picks the neighbour closest to left + up - upper_left, with ties going to left, then up. For
    // 50, 60 and 52 the estimate is 58 and the distances are 8, 2 and 6, so up wins. PNG fixes
    // this tie order, and another one would decode wrong bytes.
    static int paeth(int left, int up, int upper_left) {
        const int p = left + up - upper_left;
        const int pa = p > left ? p - left : left - p;
        const int pb = p > up ? p - up : up - p;
        const int pc = p > upper_left ? p - upper_left : upper_left - p;
        if (pa <= pb && pa <= pc) {
            return left;
        }
        return pb <= pc ? up : upper_left;
    }
    // Decodes one row in place and returns false at the end of the data. A row cut short is
    // dropped whole.
    bool decode_row() {
        uint8_t* swap = previous;
        previous = current;
        current = swap;
        int type = 1; // TIFF predictor 2 is handled per component below
        // For predictors 10 to 15 the filter is chosen by each row's own type byte; the
        // predictor's exact value makes no difference.
        if (predictor >= 10) {
            type = below.get();
            if (type < 0) {
                return false;
            }
            if (type > 4) {
                rstPDFRaise(PDF_CODE_SYNTAX);
            }
        }
        const int got = below.read(current, row_bytes);
        if (got < row_bytes) {
            return false; // the data ends inside a row
        }
        if (predictor == 2) {
            const int components = colors * columns;
            const int modulus_mask = bits == 16 ? 0xFFFF : (1 << bits) - 1;
            // Runs left to right, so the left component is already decoded when it is added. The
            // first pixel is stored as it is. Sums wrap at the component's width: with 4 bits, 9 +
            // 12 = 21 becomes 5.
            for (int j = colors; j < components; ++j) {
                set_component(current, j,
                              (component(current, j) + component(current, j - colors)) & modulus_mask);
            }
            return true;
        }
        for (int i = 0; i < row_bytes; ++i) {
            const int left = i >= pixel_bytes ? current[i - pixel_bytes] : 0;
            // On the first row this is 0, because both row buffers start zeroed.
            const int up = previous[i];
            const int upper_left = i >= pixel_bytes ? previous[i - pixel_bytes] : 0;
            int add = 0;
            switch (type) {
            case 1:
                add = left;
                break;
            case 2:
                add = up;
                break;
            case 3:
                // The sum is formed as int, so it doesn't wrap at 8 bits: 255 and 254 give 254.
                add = (left + up) / 2;
                break;
            case 4:
                add = paeth(left, up, upper_left);
                break;
            default:
                break;
            }
            current[i] = static_cast<uint8_t>(current[i] + add);
        }
        return true;
    }
    int get_next() {
        if (predictor != 2 && predictor < 10) {
            return below.get();
        }
        if (at >= fill) {
            if (ended || !decode_row()) {
                ended = 1;
                return -1;
            }
            at = 0;
            fill = row_bytes;
        }
        return current[at++];
    }
    void finish() {}
};

// A missing key gives the fallback, but a value of another type is an error and isn't replaced by
// the default.
int optional_integer(PdfList* parameters, const char* key, int fallback) {
    const PdfObject* v = rstPDFDictGet(parameters, key);
    if (v == nullptr) {
        return fallback;
    }
    if (v->type != PDF_INTEGER) {
        rstPDFRaise(PDF_CODE_TYPE);
    }
    return v->integer;
}

} // namespace

// The push functions wrap whatever is on the stream at the time, so filters must be pushed in the
// order in which they decode. For an array of ASCIIHexDecode and FlateDecode the hex decoder goes
// first, to sit next to the raw data.
void rstPDFPushHexDecoder(PdfStream* s) {
    push_decoder<HexState>(s, get_of<HexState>);
}

void rstPDFPushA85Decoder(PdfStream* s) {
    push_decoder<A85State>(s, get_of<A85State>);
}

void rstPDFPushRunLengthDecoder(PdfStream* s) {
    push_decoder<RunLengthState>(s, get_of<RunLengthState>);
}

void rstPDFPushFlateDecoder(PdfStream* s) {
    auto* state = push_decoder<FlateState>(s, get_of<FlateState>);
    state->region = rstPDFState.current;
    state->z = static_cast<z_stream*>(rstPDFAlloc(sizeof(z_stream)));
    // zlib reads next_in, avail_in and the allocator fields in inflateInit, so they have to be set
    // before it. Zero input is valid there; the first refill supplies some.
    std::memset(state->z, 0, sizeof(z_stream));
    state->z->zalloc = flate_alloc;
    state->z->zfree = flate_free;
    state->z->opaque = state->region;
    // Plain inflateInit expects the zlib header and checksum around the data, not a bare deflate
    // stream.
    if (inflateInit(state->z) != Z_OK) {
        rstPDFRaise(PDF_CODE_NO_MEMORY);
    }
    state->open = 1;
}

void rstPDFPushLZWDecoder(PdfStream* s, int early_change) {
    auto* state = push_decoder<LZWState>(s, get_of<LZWState>);
    state->first_code = 1;
    state->early = early_change;
    state->reset();
    // Marks the two lead bytes as already consumed, so the first read_code finds no bits and reads
    // a block.
    state->bit_limit = 16;
    state->bit_position = 16;
    for (int i = 0; i < 256; ++i) {
        state->prefix[i] = 0;
        state->suffix[i] = static_cast<uint8_t>(i);
    }
}

// Has to be called after the decoder whose output it works on. The parameters are checked before
// anything is pushed, so a bad value raises with the stream's source unchanged.
void rstPDFPushPredictor(PdfStream* s, PdfList* parameters) {
    const int predictor = optional_integer(parameters, "Predictor", 1);
    if (predictor != 2 && predictor < 10) {
        return; // no prediction: the decoder's bytes pass unchanged
    }
    if (predictor > 15) {
        rstPDFRaise(PDF_CODE_BAD_VALUE);
    }
    const int colors = optional_integer(parameters, "Colors", 1);
    const int bits = optional_integer(parameters, "BitsPerComponent", 8);
    const int columns = optional_integer(parameters, "Columns", 1);
    if (colors < 1 || colors > 32 || (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) ||
        columns < 1) {
        rstPDFRaise(PDF_CODE_BAD_VALUE);
    }
    // Computed in 64 bits because columns can be any positive int. The limit of 2^27 bits keeps a
    // row within 16 MiB, so the int sizes and offsets used for rows can't overflow.
    const int64_t row_bits = static_cast<int64_t>(bits) * columns * colors;
    if (row_bits > (int64_t{1} << 27)) {
        rstPDFRaise(PDF_CODE_BAD_VALUE);
    }
    auto* state = push_decoder<PredictorState>(s, get_of<PredictorState>);
    state->predictor = predictor;
    state->colors = colors;
    state->bits = bits;
    state->columns = columns;
    // Rounded up to whole bytes: 10 columns of one 1-bit component take (10 + 7) / 8 = 2 bytes.
    state->row_bytes = static_cast<int>((row_bits + 7) / 8);
    state->pixel_bytes = (colors * bits + 7) / 8;
    state->current = static_cast<uint8_t*>(rstPDFAlloc(static_cast<size_t>(state->row_bytes)));
    state->previous = static_cast<uint8_t*>(rstPDFAlloc(static_cast<size_t>(state->row_bytes)));
    // PNG treats the row above the first as all zeros. After the first swap this buffer becomes
    // previous, so it must be cleared.
    std::memset(state->current, 0, static_cast<size_t>(state->row_bytes));
    std::memset(state->previous, 0, static_cast<size_t>(state->row_bytes));
}
