// The baseline decoder's entropy-coded data and bands (ITU-T T.81 Annex F.2 with Huffman coding):
// entropy decoding with a lookahead table, dequantisation folded into the coefficients, the
// Arai-Agui-Nakajima inverse transform, saturation, upsampling by replication and line output.

#include "compactpdf/rst/jpeg/codec/JPEGCodec.h"

#include "compactpdf/rst/jpeg/codec/JPEGDecoder_internal.h"
#include "compactpdf/rst/jpeg/codec/JPEGKernels_internal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

using rst_jpeg_decoder::get_byte;

// --- entropy decoding ---------------------------------------------------------------------------

/// Takes the data bytes that stand before the next 0xFF in the input buffer, up to eight and as many as
/// the 64-bit buffer has room for, in one load. A 0xFF, the end of the buffer and the end of the data
/// are left to the byte-by-byte path.
inline void take_data_bytes(JPEGCodecContext* c) {
    if (c->reader_state != 1 || c->in_buffer == nullptr || c->in_fill - c->in_pos < 8) {
        return;
    }
    const uint8_t* p = c->in_buffer + c->in_pos;
    uint64_t word = 0; // the next eight bytes, the first one highest
    for (int i = 0; i < 8; ++i) {
        word = word << 8 | p[i];
    }
    // 0x80 in each byte of `ff` whose byte of `word` is 0xFF (exact for every byte, no borrow).
    const uint64_t inverted = ~word;
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    const uint64_t ff = ~(((inverted & kLow7) + kLow7) | inverted | kLow7);
    const int before = ff == 0 ? 8 : __builtin_clzll(ff) >> 3;
    const int n = std::min(before, (63 - c->bits_held) >> 3);
    if (n > 0) {
        c->bit_buffer = (c->bit_buffer << (8 * n)) | (word >> (64 - 8 * n));
        c->bits_held += 8 * n;
        c->in_pos += n;
    }
}

/// Brings the bit supply to at least 16 bits: data bytes in one load where it can, then byte by byte
/// through 0xFF, markers, the end of the buffer and the end of the data, where zero bits are inserted.
void refill_bits(JPEGCodecContext* c) {
    take_data_bytes(c);
    while (c->bits_held < 16) {
        int32_t b = -1;
        if (c->reader_state == 1) {
            b = get_byte(c);
            if (b == 0xFF) {
                int32_t n = get_byte(c);
                while (n == 0xFF) {
                    n = get_byte(c);
                }
                if (n > 0) {
                    c->pending_marker = static_cast<uint32_t>(n);
                    c->reader_state = -9999;
                    c->marker_bits = 8; // the marker's 0xFF goes in as the first bits after the data
                }
            }
        }
        if (b >= 0) {
            c->bit_buffer = (c->bit_buffer << 8) | static_cast<uint32_t>(b);
            c->bits_held += 8;
            continue;
        }
        c->bit_buffer <<= 8;
        c->bits_held += 8;
        c->inserted_bits += 8;
        if (c->inserted_bits > 15) {
            const int32_t end = c->reader_state == 1 ? -3 : -9999;
            if (c->supply_end == 0) {
                c->supply_end = end;
            }
            if (c->entropy_status == 1) {
                c->entropy_status = end;
            }
        }
    }
}

/// A fill: at least 16 bits held afterwards. Zero bits are inserted, and the end of the data noted, as a
/// reader that holds no more than it needs would do it: the bytes taken ahead are all data bytes before
/// the next 0xFF, so the marker and the end are met at the same fill.
inline void fill_bits(JPEGCodecContext* c) {
    if (c->bits_held < 16) {
        refill_bits(c);
    }
    c->fill_mark = c->bits_held;
}

inline int32_t get_bits(JPEGCodecContext* c, int32_t n) {
    if (n == 0) {
        return 0;
    }
    fill_bits(c);
    c->bits_held -= n;
    return static_cast<int32_t>((c->bit_buffer >> c->bits_held) & ((1u << n) - 1u));
}

inline int32_t extend(int32_t v, int32_t s) {
    return s == 0 ? 0 : (v < (1 << (s - 1)) ? v - (1 << s) + 1 : v);
}

inline int64_t clamp32(int64_t v) {
    return std::min<int64_t>(std::max<int64_t>(v, INT32_MIN), INT32_MAX);
}

/// A code longer than the lookahead (T.81 F.2.2.3, codes compared with MAXCODE length by length). The
/// fill leaves at least 16 bits, so the whole code is in view; the bits are then taken as a bit-by-bit
/// reader takes them, the last one after a fill, so that the bytes read and the end-of-data state are
/// those of that reader.
int32_t decode_long_code(JPEGCodecContext* c, const JPEGHuffmanTableRecord* t) {
    const uint32_t window = (c->bit_buffer >> (c->bits_held - 16)) & 0xFFFFu;
    for (int l = c->lookahead_bits + 1; l <= 16; ++l) {
        const auto code = static_cast<int32_t>(window >> (16 - l));
        if (t->last_code[l - 1] >= 0 && code <= t->last_code[l - 1] && code >= t->first_code[l - 1]) {
            c->bits_held -= l - 1;
            fill_bits(c);
            c->bits_held -= 1;
            return t->huffval[t->first_index[l - 1] + code - t->first_code[l - 1]];
        }
    }
    c->bits_held -= 15;
    fill_bits(c);
    c->bits_held -= 1;
    return -3;
}

/// The next Huffman symbol: one lookahead entry for codes up to the lookahead's length.
inline int32_t decode_huffman(JPEGCodecContext* c, const JPEGHuffmanTableRecord* t) {
    fill_bits(c);
    const int32_t n = c->lookahead_bits;
    const uint32_t peek = (c->bit_buffer >> (c->bits_held - n)) & ((1u << n) - 1u);
    const JPEGLookahead e = t->lookahead[peek];
    if (e.length == 0) {
        return -3;
    }
    if (e.length <= n) {
        c->bits_held -= e.length;
        return e.symbol;
    }
    return decode_long_code(c, t);
}

inline int32_t receive_extend(JPEGCodecContext* c, int32_t s) {
    return extend(get_bits(c, s), s);
}

} // namespace

int32_t rstJPEGDecodeHuffman(JPEGCodecContext* c, const JPEGHuffmanTableRecord* t) {
    const int32_t symbol = decode_huffman(c, t);
    if (symbol < 0 && c->data_broken == 0) {
        c->data_broken = 1; // no code: the data is broken (a decoder only asks for codes the data holds)
    }
    return symbol;
}

int32_t rstJPEGGetBits(JPEGCodecContext* c, int32_t n) {
    return get_bits(c, n);
}

int32_t rstJPEGReceiveExtend(JPEGCodecContext* c, int32_t s) {
    return receive_extend(c, s);
}

void rstJPEGReturnExcessBytes(JPEGCodecContext* c) {
    // A reader that holds no more than it needs would have held 16 + (fill_mark & 7) bits after the last
    // fill: the rest, whole data bytes of the input buffer taken by take_data_bytes after any byte-by-byte
    // fill (which leaves 16 to 23 bits), goes back.
    const int32_t excess = std::min((c->fill_mark - 16) & ~7, c->bits_held & ~7);
    c->fill_mark = 16;
    if (excess <= 0 || c->in_buffer == nullptr || (excess >> 3) > c->in_pos) {
        return;
    }
    c->in_pos -= excess >> 3;
    c->bits_held -= excess;
    c->bit_buffer >>= excess;
}

int32_t rstJPEGBuildLookahead(JPEGHuffmanTableRecord* t, int32_t bits) {
    std::free(t->lookahead);
    t->lookahead =
        static_cast<JPEGLookahead*>(std::calloc(static_cast<size_t>(1) << bits, sizeof(JPEGLookahead)));
    if (t->lookahead == nullptr) {
        return -1;
    }
    if (t->codes == nullptr) {
        return 1;
    }
    int32_t index = 0;
    for (int l = 1; l <= 16; ++l) {
        const int count = t->bits[l - 1];
        for (int i = 0; i < count; ++i, ++index) {
            const int32_t code = t->first_code[l - 1] + i;
            const int32_t symbol = t->huffval[index];
            if (l <= bits) {
                const int shift = bits - l;
                const int size = symbol & 15;
                for (int32_t k = 0; k < (1 << shift); ++k) {
                    int32_t withValue = 0;
                    if (l + size <= bits) {
                        const int32_t extra = (k >> (shift - size)) & ((1 << size) - 1);
                        const int32_t v = extend(extra, size);
                        withValue = static_cast<int32_t>(static_cast<uint32_t>(l) |
                                                         static_cast<uint32_t>(symbol) << 4 |
                                                         static_cast<uint32_t>(v) << 16);
                    }
                    t->lookahead[(code << shift) | k] = {l, symbol, withValue};
                }
            } else {
                t->lookahead[code >> (l - bits)] = {l, symbol, 0};
            }
        }
    }
    return 1;
}

namespace {

/// The sequential block decoder (T.81 F.2.2) into a block whose 64 coefficients are zero. The bit supply
/// is kept in locals; the rare paths (a fill that loads, a code longer than the lookahead) work on the
/// context, synchronised around them.
int32_t decode_coefficients(JPEGCodecContext* c, int32_t* block, int comp) {
    block[64] = 64;
    c->entropy_status = c->entropy_status == -1 ? -1 : 1;
    const JPEGHuffmanTableRecord* dc = &c->dc_tables[c->dc_table_of[comp]];
    const JPEGHuffmanTableRecord* ac = &c->ac_tables[c->ac_table_of[comp]];
    const int32_t* dq = c->dequant + c->quant_table_of[comp] * 65;
    uint64_t buffer = c->bit_buffer;
    int32_t held = c->bits_held;
    int32_t mark = c->fill_mark;
    const auto fill = [&] {
        if (held < 16) {
            c->bit_buffer = buffer;
            c->bits_held = held;
            refill_bits(c);
            buffer = c->bit_buffer;
            held = c->bits_held;
        }
        mark = held;
    };
    const auto store = [&] {
        c->bit_buffer = buffer;
        c->bits_held = held;
        c->fill_mark = mark;
    };
    const auto load = [&] {
        buffer = c->bit_buffer;
        held = c->bits_held;
        mark = c->fill_mark;
    };
    // A code that is none (also one the data ends inside: the decoder only asks for codes the data holds),
    // or a run past the block's end: the data is broken.
    const auto broken = [&](int32_t status) {
        store();
        if (c->data_broken == 0) {
            c->data_broken = 1;
        }
        return status;
    };
    const int32_t look = c->lookahead_bits;
    const uint64_t peekMask = (uint64_t{1} << look) - 1u;

    // DC: the size category, then its extra bits.
    fill();
    int32_t s;
    {
        const JPEGLookahead& e = dc->lookahead[(buffer >> (held - look)) & peekMask];
        if (e.length == 0) {
            return broken(c->entropy_status < 0 ? c->entropy_status : -3);
        }
        if (e.length <= look) {
            held -= e.length;
            s = e.symbol;
        } else {
            store();
            s = decode_long_code(c, dc);
            load();
        }
    }
    if (s < 0 || s > 16) {
        return broken(c->entropy_status < 0 ? c->entropy_status : -3);
    }
    if (s > 0) {
        fill();
        held -= s;
        const auto bits = static_cast<int32_t>((buffer >> held) & ((1u << s) - 1u));
        // The prediction stays far inside the range of its type whatever the data says.
        const int64_t p = static_cast<int64_t>(c->dc_prediction[comp]) + extend(bits, s);
        c->dc_prediction[comp] =
            static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(p, -(1 << 20)), 1 << 20));
    }
    block[0] = static_cast<int32_t>(clamp32(static_cast<int64_t>(c->dc_prediction[comp]) * dq[0]));

    for (int k = 1; k < 64; ++k) {
        // Most codes come with their extra bits in one lookahead entry. The bits are taken as the two
        // separate reads take them, with the fill between them, so the bytes read stay the same.
        fill();
        const int32_t fast = ac->lookahead[(buffer >> (held - look)) & peekMask].with_value;
        int32_t rs;
        int32_t v;
        if (fast != 0) {
            held -= fast & 15;
            rs = (fast >> 4) & 0xFF;
            if ((rs & 15) != 0) {
                fill();
                held -= rs & 15;
            }
            v = fast >> 16;
        } else {
            store();
            rs = decode_huffman(c, ac);
            if (rs < 0) {
                return broken(c->entropy_status < 0 ? c->entropy_status : -3);
            }
            v = rs == 0 ? 0 : receive_extend(c, rs & 15);
            load();
        }
        if (rs == 0) {
            block[64] = k;
            break;
        }
        k += rs >> 4;
        if (k > 63) {
            return broken(-3);
        }
        const int n = kJPEGZigZag[k];
        block[n] = static_cast<int32_t>(clamp32(static_cast<int64_t>(v) * dq[n]));
    }
    store();
    return c->entropy_status;
}

} // namespace

int32_t rstJPEGDecodeBlock(JPEGCodecContext* c, int32_t* block, int comp) {
    rst_jpeg_kernels::clear_block(block);
    return decode_coefficients(c, block, comp);
}

namespace {

/// Writes one transformed block into a component's reduced plane area, level-shifted and saturated. The
/// clamp table holds the same values (clamp[v] is v + 128 limited to 0..255); computing them keeps the
/// rows free of lookups, so that they vectorise.
inline uint8_t level_shifted(int32_t v) {
    return static_cast<uint8_t>(v < -128 ? 0 : (v > 127 ? 255 : v + 128));
}

void store_block(const int32_t* block, uint8_t* dst, int stride) {
    rst_jpeg_kernels::store_samples(block, dst, stride);
}

/// Replicates each sample of a reduced row H times. The first row of the band expands over its own
/// samples and goes backwards; later rows never overlap their source and go forwards, vectorised.
template <int H> void replicate_row(const uint8_t* src, uint8_t* dst, int width) {
    if (dst == src) {
        for (int x = width - 1; x >= 0; --x) {
            dst[x] = src[x / H]; // a constant divisor: a shift or a multiplication
        }
        return;
    }
    const int whole = width / H;
    for (int i = 0; i < whole; ++i) {
        for (int k = 0; k < H; ++k) {
            dst[i * H + k] = src[i];
        }
    }
    for (int x = whole * H; x < width; ++x) {
        dst[x] = src[x / H];
    }
}

/// Expands a component decoded at its own resolution to the full band, in place, from the end. A row
/// whose source row is that of the row below it is a copy of that row.
void upsample(JPEGCodecContext* c, int comp) {
    JPEGPlane& p = c->planes[comp];
    const int h = c->divisors[comp];
    const int v = c->divisors[3 + comp];
    const int stride = p.stride;
    const int small = stride / h;
    // Divisors are 1 to 4 (sampling factors divide the largest one): one row routine per factor,
    // chosen once per band.
    void (*const replicate)(const uint8_t*, uint8_t*, int) =
        h == 2 ? rst_jpeg_kernels::double_samples : (h == 3 ? replicate_row<3> : replicate_row<4>);
    for (int y = p.height - 1; y >= 0; --y) {
        const uint8_t* src = p.start + (y / v) * small;
        uint8_t* dst = p.start + y * stride;
        if (y + 1 < p.height && (y + 1) / v == y / v) {
            std::memcpy(dst, dst + stride, static_cast<size_t>(stride)); // rows never overlap
            continue;
        }
        if (h == 1) {
            if (dst != src) {
                std::memcpy(dst, src, static_cast<size_t>(stride)); // rows of one band never overlap
            }
            continue;
        }
        replicate(src, dst, stride);
    }
}

void output_one(JPEGCodecContext* c, uint8_t* line) {
    std::memcpy(line, c->planes[0].row, c->width);
    for (int i = 0; i < c->components; ++i) {
        c->planes[i].row += c->planes[i].stride;
    }
}

void output_three(JPEGCodecContext* c, uint8_t* line) {
    const uint8_t* r0 = c->planes[0].row;
    const uint8_t* r1 = c->planes[1].row;
    const uint8_t* r2 = c->planes[2].row;
    rst_jpeg_kernels::join_channels(r0, r1, r2, line, c->width);
    for (int i = 0; i < 3; ++i) {
        c->planes[i].row += c->planes[i].stride;
    }
}

} // namespace

namespace {

/// Stores the blocks of MCU `mcu`. Where flat is given, a block with flat[b] set holds in word 0 the one
/// value of all its samples (not yet level-shifted), and the rest of it is not read.
void store_mcu(JPEGCodecContext* c, int mcu, const int32_t* const* blocks, const bool* flat) {
    int b = 0;
    for (int i = 0; i < c->components; ++i) {
        const int stride = c->planes[i].stride / c->divisors[i];
        uint8_t* area = c->planes[i].start + mcu * c->mcu_width[i];
        for (int by = 0; by < c->vs[i]; ++by) {
            for (int bx = 0; bx < c->hs[i]; ++bx, ++b) {
                uint8_t* dst = area + by * 8 * stride + bx * 8;
                if (flat != nullptr && flat[b]) {
                    const uint64_t row = level_shifted(blocks[b][0]) * 0x0101010101010101ull;
                    for (int y = 0; y < 8; ++y) {
                        std::memcpy(dst + y * stride, &row, 8);
                    }
                } else {
                    store_block(blocks[b], dst, stride);
                }
            }
        }
    }
}

} // namespace

void rstJPEGStoreMCU(JPEGCodecContext* c, int mcu, const int32_t* const* blocks) {
    store_mcu(c, mcu, blocks, nullptr);
}

void rstJPEGUpsampleBand(JPEGCodecContext* c) {
    for (int i = 0; i < c->components; ++i) {
        if (c->divisors[i] != 1 || c->divisors[3 + i] != 1) {
            upsample(c, i);
        }
    }
}

int32_t rstJPEGFillBandAfterEnd(JPEGCodecContext* c) {
    for (int i = 0; i < c->components; ++i) {
        int32_t block[65] = {};
        const int32_t* dq = c->dequant + c->quant_table_of[i] * 65;
        block[0] = static_cast<int32_t>(clamp32(static_cast<int64_t>(c->dc_prediction[i]) * dq[0]));
        rstJPEGInverseDCT(block);
        const JPEGPlane& p = c->planes[i];
        std::memset(p.start, level_shifted(block[0]),
                    static_cast<size_t>(p.height) * static_cast<size_t>(p.stride));
    }
    ++c->bands_coded;
    if (c->supply_end == -3) {
        return -3;
    }
    // A marker stopped the data before this band: the image is broken there.
    if (c->data_broken == 0) {
        c->data_broken = 1;
    }
    return rstJPEGBandResult(c, 3);
}

int32_t rstJPEGDecodeBand(JPEGCodecContext* c) {
    if (c->supply_end != 0) {
        return rstJPEGFillBandAfterEnd(c);
    }
    int32_t result = 1;
    const int32_t* blocks[12];
    bool flat[12];
    // A block of the buffer is flat (word 0 its one sample value before the level shift, the other
    // words zero: the buffer starts so) or full (any 64 words) as the last MCU left it. A block the MCU
    // does not reach is stored as it was left. A flat block takes one store to clean before its next
    // decode. The sequential decoder leaves in word 64 the zig-zag index of its end of block.
    const bool sequential = c->decode_block == rstJPEGDecodeBlock;
    for (int m = 0; m < c->mcus_per_band; ++m) {
        int b = 0;
        for (int i = 0; i < c->components; ++i) {
            bool stop = false;
            for (int k = 0; k < c->blocks_per_mcu[i]; ++k, ++b) {
                int32_t* blk = c->blocks[b];
                blocks[b] = blk;
                const uint32_t bit = 1u << b;
                flat[b] = (c->full_blocks & bit) == 0;
                if (stop) {
                    continue;
                }
                int32_t r;
                if (sequential) {
                    if (flat[b]) {
                        blk[0] = 0;
                    } else {
                        rst_jpeg_kernels::clear_block(blk);
                    }
                    r = decode_coefficients(c, blk, i);
                } else {
                    r = c->decode_block(c, blk, i);
                }
                r = rstJPEGBlockResult(c, r);
                if (r == -9999) {
                    r = 3;
                    stop = true;
                } else if (r < 0) {
                    stop = true;
                }
                // A block that failed (a code that is none) fails the band, whatever later blocks answer.
                result = result < 0 ? result : r;
                flat[b] = false;
                if (r > 0 && !stop) {
                    if (sequential && blk[64] == 1) {
                        // The end of block came right after the DC term: every sample of the inverse
                        // transform is that term shifted down, as in rstJPEGInverseDCT.
                        blk[0] >>= 13;
                        flat[b] = true;
                    } else {
                        rstJPEGInverseDCT(blk);
                    }
                }
                c->full_blocks = flat[b] ? c->full_blocks & ~bit : c->full_blocks | bit;
            }
        }
        if (result > 0) {
            store_mcu(c, m, blocks, flat);
        }
        const int32_t restart = rstJPEGRestartAfterMCU(c, m);
        if (restart < 0) {
            result = restart;
            break;
        }
    }
    ++c->bands_coded;
    rstJPEGUpsampleBand(c);
    return rstJPEGEndBand(c, result);
}

int32_t rstJPEGBlockResult(JPEGCodecContext* c, int32_t r) {
    // The end of the bytes only seen ahead: the block came from the data.
    return r < 0 && c->supply_end == -3 && !rstJPEGDataExhausted(c) ? 1 : r;
}

int32_t rstJPEGEndBand(JPEGCodecContext* c, int32_t result) {
    if (c->supply_end == -3) {
        // Once the bytes ran out the band is incomplete, whatever the blocks after that point answered;
        // unless it is the last band and none of the zero bits put in after the bytes was taken: then
        // every line came from the data and only the EOI after it is missing.
        if (c->bands_coded < c->mcu_rows || rstJPEGDataExhausted(c)) {
            return -3;
        }
        c->end_marker_missing = 1;
    }
    const bool last = c->bands_coded >= c->mcu_rows;
    rstJPEGNoteBrokenData(c, last);
    if (last && result > 0 && c->pending_marker != 0xD9 && c->supply_end == 0 && c->data_broken == 0) {
        // The last line is decoded and the reader has not met the end yet: EOI must follow the data. Where
        // the bytes end instead the image is whole without it; a byte that starts no marker is data the
        // image did not take.
        rstJPEGReturnExcessBytes(c);
        const int32_t m = rstJPEGReadMarker(c);
        if (m == 0xD9) {
            c->pending_marker = 0xD9;
        } else if (m == -11) {
            c->end_marker_missing = 1;
        } else if (m == -3) {
            c->data_broken = 1;
        }
    }
    if (last && c->data_broken != 0) {
        // A damaged image is not whole, whatever ends it: the missing EOI noted above or at the last
        // restart (whose data may be broken before it, or found broken by the note just made) is withdrawn,
        // so that the reader never calls a damaged image whole.
        c->end_marker_missing = 0;
    }
    return rstJPEGBandResult(c, result);
}

void rstJPEGNoteBrokenData(JPEGCodecContext* c, bool at_end) {
    if (c->data_broken != 0) {
        return;
    }
    // Bits put in after the data (the marker's 0xFF, then zero bits) lie below the data bits held, so
    // while none was taken the bits held are at least those put in.
    const int32_t putIn = c->inserted_bits + c->marker_bits;
    const bool putInTaken = c->reader_state == -9999 && putIn > 0 && c->bits_held < putIn;
    // A scan's data ends within a byte of its last code (the rest of that byte is padding).
    const bool byteLeft = at_end && c->bits_held - putIn >= 8;
    if (putInTaken || byteLeft) {
        c->data_broken = 1;
    }
}

int32_t rstJPEGBandResult(JPEGCodecContext* c, int32_t result) {
    if (c->data_broken != 1 || result < 0) {
        return result;
    }
    c->data_broken = 2;
    return 4; // REC_INVALID_CODE: the lines are delivered, the image says it is damaged
}

bool rstJPEGScanFitsData(const JPEGCodecContext* c, uint64_t bytes) {
    if (c->ss != 0 || c->height == 0 || c->hmax < 1 || c->vmax < 1) {
        return true;
    }
    uint64_t blocks = 0;
    if (c->scan_components == 1) {
        // A non-interleaved scan covers the component's own blocks (T.81 A.2.2).
        for (int i = 0; i < c->components; ++i) {
            if (c->in_scan[i] != 0) {
                const uint64_t w = (uint64_t{c->width} * c->hs[i] + c->hmax - 1) / c->hmax;
                const uint64_t h = (uint64_t{c->height} * c->vs[i] + c->vmax - 1) / c->vmax;
                blocks = ((w + 7) / 8) * ((h + 7) / 8);
            }
        }
    } else {
        // An interleaved scan codes whole MCUs (T.81 A.2.3).
        const uint64_t mcus = ((uint64_t{c->width} + 8 * c->hmax - 1) / (8 * c->hmax)) *
                              ((uint64_t{c->height} + 8 * c->vmax - 1) / (8 * c->vmax));
        for (int i = 0; i < c->components; ++i) {
            if (c->in_scan[i] != 0) {
                blocks += mcus * static_cast<uint64_t>(c->hs[i] * c->vs[i]);
            }
        }
    }
    return blocks <= bytes * 8;
}

uint64_t rstJPEGCoefficientBufferBytes(const JPEGCodecContext* c) {
    const uint64_t mcus = static_cast<uint64_t>(c->mcus_per_band) * static_cast<uint64_t>(c->mcu_rows);
    return mcus * static_cast<uint64_t>(c->total_blocks_per_mcu) * sizeof(JPEGCoefficientBlock);
}

int32_t rstJPEGDecoderSetup(JPEGCodecContext* c) {
    const int mcuW = 8 * c->hmax;
    const int bandH = 8 * c->vmax;
    const int32_t padded = (c->width + mcuW - 1) / mcuW * mcuW;
    if (padded > 0xFFFF) {
        return -3;
    }
    // The quantisation tables the frame names must exist.
    for (int i = 0; i < c->components; ++i) {
        if (c->quant_table_of[i] >= c->quant_table_count) {
            return -3;
        }
    }
    c->mcus_per_band = padded / mcuW;
    c->mcu_rows = (c->height + bandH - 1) / bandH;
    c->total_blocks_per_mcu = 0;
    for (int i = 0; i < c->components; ++i) {
        c->mcu_width[i] = 8 * c->hs[i];
        c->mcu_height[i] = 8 * c->vs[i];
        c->blocks_per_mcu[i] = c->hs[i] * c->vs[i];
        c->total_blocks_per_mcu += c->blocks_per_mcu[i];
    }
    c->planes = static_cast<JPEGPlane*>(std::calloc(3, sizeof(JPEGPlane)));
    if (c->planes == nullptr) {
        return -1;
    }
    for (int i = 0; i < c->components; ++i) {
        JPEGPlane& p = c->planes[i];
        p.width = static_cast<uint16_t>(padded);
        p.stride = static_cast<uint16_t>(padded);
        p.height = static_cast<uint16_t>(bandH);
        p.start = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(padded) * bandH, 1));
        if (p.start == nullptr) {
            return -1;
        }
        p.row = p.start;
    }
    const int code = c->pixel_type & 0xFFFF;
    const bool single = (code >= 0x42 && code <= 0x44) || (code >= 0x46 && code <= 0x49) || code == 0xA0 ||
                        code == 0xA1 || c->components == 1;
    c->output = single ? output_one : output_three;
    if (c->frame_type == 0xC2) {
        // The coefficients of the whole image, kept between scans. A frame larger than a page may be has
        // been refused before its data is read; this bound is the decoder's own.
        const uint64_t bytes = rstJPEGCoefficientBufferBytes(c);
        if (bytes > kJPEGMaxCoefficientBytes) {
            return -1;
        }
        c->coefficients = static_cast<JPEGCoefficientBlock*>(
            std::calloc(bytes / sizeof(JPEGCoefficientBlock), sizeof(JPEGCoefficientBlock)));
        if (c->coefficients == nullptr) {
            return -1;
        }
        c->block_cursor = -1;
    }
    const uint64_t blocks = static_cast<uint64_t>(c->total_blocks_per_mcu) + 1;
    c->blocks_in_buffer = static_cast<int32_t>(blocks);
    c->blocks = static_cast<JPEGBlock*>(std::calloc(static_cast<size_t>(blocks), sizeof(JPEGBlock)));
    if (c->blocks == nullptr) {
        return -1;
    }
    c->next_block = 0;
    return rstJPEGInitClampTable(c);
}
