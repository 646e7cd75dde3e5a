// The baseline sequential encoder (ITU-T T.81 Annex F with Huffman coding, interchange format of
// Annex B): band planes, downsampling, forward DCT, quantisation, entropy coding and marker segments.

#include "compactpdf/rst/jpeg/codec/JPEGCodec.h"

#include "compactpdf/rst/jpeg/codec/JPEGKernels_internal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t kOutBufferSize = 4096;

int32_t bits_of(int32_t pixelType) {
    return (pixelType >> 16) & 0xFFFF;
}

int32_t code_of(int32_t pixelType) {
    return pixelType & 0xFFFF;
}

void intake_one(JPEGCodecContext* c, const uint8_t* line) {
    JPEGPlane& p = c->planes[0];
    std::memcpy(p.row, line, c->width);
    std::memset(p.row + c->width, line[c->width - 1], static_cast<size_t>(p.width - c->width));
    p.row += p.stride;
}

void intake_three(JPEGCodecContext* c, const uint8_t* line) {
    uint8_t* r0 = c->planes[0].row;
    uint8_t* r1 = c->planes[1].row;
    uint8_t* r2 = c->planes[2].row;
    const int w = c->width;
    rst_jpeg_kernels::split_channels(line, r0, r1, r2, w);
    const int padded = c->planes[0].width;
    std::memset(r0 + w, r0[w - 1], static_cast<size_t>(padded - w));
    std::memset(r1 + w, r1[w - 1], static_cast<size_t>(padded - w));
    std::memset(r2 + w, r2[w - 1], static_cast<size_t>(padded - w));
    for (int i = 0; i < 3; ++i) {
        c->planes[i].row += c->planes[i].stride;
    }
}

// One reduced row of a component: each output sample from its H x V cell, summed and shifted by
// Shift, or the cell's first sample when Shift < 0. H, V and Shift are constants, so the loop has no
// branch and no division.
template <int H, int V, int Shift> void reduce_row(const uint8_t* cells, int stride, uint8_t* dst, int outW) {
    for (int x = 0; x < outW; ++x) {
        const uint8_t* cell = cells + x * H;
        if constexpr (Shift < 0) {
            dst[x] = cell[0];
        } else {
            int sum = 0;
            for (int j = 0; j < V; ++j) {
                for (int i = 0; i < H; ++i) {
                    sum += cell[j * stride + i];
                }
            }
            dst[x] = static_cast<uint8_t>(sum >> Shift);
        }
    }
}

using ReduceRow = void (*)(const uint8_t*, int, uint8_t*, int);

// The row routine of a cell shape (T.81 A.1.1 sampling; the cell rule of the chroma-filter flag): square
// and wide cells average or take their first sample, tall and 2 x 4 / 4 x 2 cells always average.
ReduceRow reduce_row_for(int h, int v, bool average) {
    if (h == v) {
        if (!average) {
            return h == 2 ? reduce_row<2, 2, -1> : reduce_row<4, 4, -1>;
        }
        return h == 2 ? rst_jpeg_kernels::average_cells_2x2 : reduce_row<4, 4, 4>;
    }
    if (v == 1) {
        if (!average) {
            return h == 2 ? reduce_row<2, 1, -1> : reduce_row<4, 1, -1>;
        }
        return h == 2 ? reduce_row<2, 1, 1> : reduce_row<4, 1, 2>;
    }
    if (h == 1) {
        return v == 2 ? reduce_row<1, 2, 1> : reduce_row<1, 4, 2>;
    }
    return h == 2 ? reduce_row<2, 4, 3> : reduce_row<4, 2, 3>;
}

// In-place reduction of one component of a full band.
void downsample(JPEGCodecContext* c, int comp) {
    JPEGPlane& p = c->planes[comp];
    const int h = c->divisors[comp];
    const int v = c->divisors[3 + comp];
    const int outW = c->band_width[comp];
    const int outH = c->band_height[comp];
    const bool average = !(c->chroma_filter == 0 || c->chroma_filter == 2);
    const ReduceRow reduce = reduce_row_for(h, v, average);
    const uint8_t* src = p.start;
    uint8_t* dst = p.start;
    for (int y = 0; y < outH; ++y) {
        // The destination never overtakes the cells still to be read: row y, column x lies at or
        // before the first sample of its own cell, and a row's cells are read before it is written.
        reduce(src + (y * v) * p.stride, p.stride, dst + y * outW, outW);
    }
}

int32_t emit_byte(JPEGCodecContext* c, uint8_t b) {
    c->out_buffer[c->out_fill++] = b;
    if (c->out_fill == kOutBufferSize) {
        return rstJPEGEncoderDrain(c);
    }
    return 1;
}

int32_t put_marker_bytes(JPEGCodecContext* c, const uint8_t* bytes, int n) {
    if (rstJPEGEncoderDrain(c) < 0) {
        return -11;
    }
    return c->stream->write(bytes, 1, n, c->stream->handle) == n || n == 0 ? 1 : -11;
}

// Segment builder: collects a segment's bytes and writes them in one go.
struct Segment {
    uint8_t bytes[1024];
    int n = 0;
    void u8(int v) { bytes[n++] = static_cast<uint8_t>(v); }
    void u16(int v) {
        u8((v >> 8) & 0xFF);
        u8(v & 0xFF);
    }
};

} // namespace

int32_t rstJPEGEncoderDrain(JPEGCodecContext* c) {
    if (c->out_fill == 0) {
        return 1;
    }
    const int n = c->out_fill;
    c->out_fill = 0;
    if (c->stream->write(c->out_buffer, 1, n, c->stream->handle) != n) {
        c->entropy_status = -11;
        return -11;
    }
    return 1;
}

int32_t rstJPEGEncoderSetupPlanes(JPEGCodecContext* c) {
    const int32_t code = code_of(c->pixel_type);
    const int32_t bits = bits_of(c->pixel_type);
    int hmax = std::max({c->divisors[0], c->divisors[1], c->divisors[2]});
    int vmax = std::max({c->divisors[3], c->divisors[4], c->divisors[5]});
    if (c->components == 1) {
        hmax = c->divisors[0];
        vmax = c->divisors[3];
    }
    c->hmax = hmax;
    c->vmax = vmax;
    const int mcuW = 8 * hmax;
    const int padded = (c->width + mcuW - 1) / mcuW * mcuW;
    if (padded > 0xFFFF) {
        return -2;
    }
    c->planes = static_cast<JPEGPlane*>(std::calloc(3, sizeof(JPEGPlane)));
    c->out_buffer = static_cast<uint8_t*>(std::malloc(kOutBufferSize));
    if (c->planes == nullptr || c->out_buffer == nullptr) {
        return -1;
    }
    for (int i = 0; i < c->components; ++i) {
        JPEGPlane& p = c->planes[i];
        p.width = static_cast<uint16_t>(padded);
        p.stride = static_cast<uint16_t>(padded);
        p.height = static_cast<uint16_t>(8 * vmax);
        p.start = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(padded) * 8 * vmax, 1));
        if (p.start == nullptr) {
            return -1;
        }
        p.row = p.start;
    }
    if (bits == 8 && code == 0x48) {
        c->intake = intake_one;
    } else if (bits == 24 && code == 0x28) {
        c->intake = intake_three;
    } else if (c->marker_mode == 4) {
        c->intake = bits == 8 && code == 0x47 ? intake_one : intake_three;
    } else {
        c->intake = c->components == 1 ? intake_one : intake_three;
    }
    return 1;
}

int32_t rstJPEGEncoderSetupGeometry(JPEGCodecContext* c) {
    c->total_blocks_per_mcu = 0;
    for (int i = 0; i < c->components; ++i) {
        const int h = c->divisors[i];
        const int v = c->divisors[3 + i];
        c->hs[i] = c->components == 1 ? 1 : c->hmax / h;
        c->vs[i] = c->components == 1 ? 1 : c->vmax / v;
        c->mcu_width[i] = 8 * c->hs[i];
        c->mcu_height[i] = 8 * c->vs[i];
        c->blocks_per_mcu[i] = c->hs[i] * c->vs[i];
        c->total_blocks_per_mcu += c->blocks_per_mcu[i];
    }
    c->mcus_per_band = c->planes[0].width / (8 * c->hmax);
    const int bandH = 8 * c->vmax;
    c->mcu_rows = (c->height + bandH - 1) / bandH;
    c->blocks_in_buffer = c->total_blocks_per_mcu + 1;
    c->blocks =
        static_cast<JPEGBlock*>(std::calloc(static_cast<size_t>(c->blocks_in_buffer), sizeof(JPEGBlock)));
    return c->blocks == nullptr ? -1 : 1;
}

void rstJPEGEncoderSetupDownsamplers(JPEGCodecContext* c) {
    for (int i = 0; i < c->components; ++i) {
        const bool full = c->components == 1 || (c->divisors[i] == 1 && c->divisors[3 + i] == 1);
        c->resample[i] = full ? nullptr : downsample;
        c->band_width[i] = static_cast<uint16_t>(c->mcu_width[i] * c->mcus_per_band);
        c->band_height[i] = static_cast<uint16_t>(c->mcu_height[i]);
    }
}

int32_t rstJPEGEncoderSetupHuffman(JPEGCodecContext* c) {
    for (int t = 0; t < 4; ++t) {
        const int32_t r = rstJPEGBuildHuffmanTable(&c->standard_tables[t], rstJPEGStandardBits(t),
                                                   rstJPEGStandardValues(t), t < 2 ? 16 : 256);
        if (r < 1) {
            return r;
        }
    }
    c->dc_tables = static_cast<JPEGHuffmanTableRecord*>(std::calloc(2, sizeof(JPEGHuffmanTableRecord)));
    c->ac_tables = static_cast<JPEGHuffmanTableRecord*>(std::calloc(2, sizeof(JPEGHuffmanTableRecord)));
    if (c->dc_tables == nullptr || c->ac_tables == nullptr) {
        std::free(c->dc_tables);
        std::free(c->ac_tables);
        c->dc_tables = nullptr;
        c->ac_tables = nullptr;
        return -1;
    }
    c->dc_table_count = 2;
    c->ac_table_count = 2;
    for (int t = 0; t < 2; ++t) {
        int32_t r =
            rstJPEGBuildHuffmanTable(&c->dc_tables[t], rstJPEGStandardBits(t), rstJPEGStandardValues(t), 16);
        if (r == 1) {
            r = rstJPEGBuildHuffmanTable(&c->ac_tables[t], rstJPEGStandardBits(2 + t),
                                         rstJPEGStandardValues(2 + t), 256);
        }
        if (r < 1) {
            return r;
        }
    }
    for (int i = 0; i < 3; ++i) {
        c->dc_table_of[i] = i == 0 ? 0 : 1;
        c->ac_table_of[i] = i == 0 ? 0 : 1;
        c->dc_prediction[i] = 0;
    }
    c->end_of_interval = rstJPEGFlushBits;
    return 1;
}

void rstJPEGPutBits(JPEGCodecContext* c, uint32_t value, int32_t count) {
    if (count > 0) {
        c->bit_accumulator = (c->bit_accumulator << count) | (value & ((1u << count) - 1u));
        c->bit_count += count;
    }
    while (c->bit_count >= 8) {
        c->bit_count -= 8;
        const auto b = static_cast<uint8_t>(c->bit_accumulator >> c->bit_count);
        if (emit_byte(c, b) < 0 || (b == 0xFF && emit_byte(c, 0x00) < 0)) {
            c->entropy_status = -11;
        }
    }
}

int32_t rstJPEGFlushBits(JPEGCodecContext* c) {
    c->entropy_status = 1;
    // Whole bytes pending go out, then the last partial byte padded with ones (T.81 F.1.2.3).
    const int pad = (8 - (c->bit_count & 7)) & 7;
    rstJPEGPutBits(c, (1u << pad) - 1u, pad);
    c->bit_accumulator = 0;
    c->bit_count = 0;
    for (int i = 0; i < 4; ++i) {
        c->dc_prediction[i] = 0;
    }
    if (rstJPEGEncoderDrain(c) < 0) {
        c->entropy_status = -11;
    }
    return c->entropy_status;
}

namespace {

/// The magnitude category SSSS of T.81 F.1.2.1: the number of significant bits of a non-negative value.
inline int32_t category(int32_t magnitude) {
    return magnitude == 0 ? 0 : 32 - __builtin_clz(static_cast<uint32_t>(magnitude));
}

// The entropy coder's bit sink: the pending bits of a 64-bit word go out four bytes at a time, each
// 0xFF byte followed by a stuffed zero byte (T.81 F.1.2.3). Between calls the context keeps fewer than
// 32 pending bits. The sink keeps its own write pointer into the context's buffer: a byte store may
// alias any memory, so a fill count read through the context would be loaded again after every byte.
class BitSink {
public:
    explicit BitSink(JPEGCodecContext* c)
        : m_c(c), m_acc(c->bit_accumulator), m_count(c->bit_count), m_out(c->out_buffer + c->out_fill),
          m_full(c->out_buffer + (kOutBufferSize - 8)) {}
    ~BitSink() {
        m_c->bit_accumulator = m_acc;
        m_c->bit_count = m_count;
        m_c->out_fill = static_cast<int32_t>(m_out - m_c->out_buffer);
    }
    BitSink(const BitSink&) = delete;
    BitSink& operator=(const BitSink&) = delete;

    /// Appends the low `length` bits of `bits` (at most 32, the rest zero).
    void put(uint32_t bits, int32_t length) {
        m_acc = (m_acc << length) | bits;
        m_count += length;
        if (m_count >= 32) {
            emit_word();
        }
    }

    /// A Huffman code followed by the s low bits of a value (T.81 F.1.2.1: a negative value as v - 1).
    void put_coded(const JPEGHuffmanCode& code, int32_t value, int32_t s) {
        // value - 1 for a negative value by adding its sign (0 or -1): a branch on the sign of noisy
        // coefficients would be mispredicted every other time.
        const uint32_t extra = static_cast<uint32_t>(value + (value >> 31)) & ((1u << s) - 1u);
        put((static_cast<uint32_t>(code.code) << s) | extra, code.length + s);
    }

private:
    void emit_word() {
        m_count -= 32;
        const auto word = static_cast<uint32_t>(m_acc >> m_count);
        // Room for four bytes and their stuffing, leaving emit_byte at least one free byte.
        if (m_out >= m_full) {
            m_c->out_fill = static_cast<int32_t>(m_out - m_c->out_buffer);
            if (rstJPEGEncoderDrain(m_c) < 0) {
                m_c->entropy_status = -11;
            }
            m_out = m_c->out_buffer + m_c->out_fill;
        }
        // A byte of all ones is a zero byte of ~word.
        if (((~word - 0x01010101u) & word & 0x80808080u) == 0) {
            m_out[0] = static_cast<uint8_t>(word >> 24);
            m_out[1] = static_cast<uint8_t>(word >> 16);
            m_out[2] = static_cast<uint8_t>(word >> 8);
            m_out[3] = static_cast<uint8_t>(word);
            m_out += 4;
            return;
        }
        for (int shift = 24; shift >= 0; shift -= 8) {
            const auto b = static_cast<uint8_t>(word >> shift);
            *m_out++ = b;
            if (b == 0xFF) {
                *m_out++ = 0x00;
            }
        }
    }

    JPEGCodecContext* m_c;
    uint64_t m_acc;
    int32_t m_count;
    uint8_t* m_out;
    uint8_t* const m_full;
};

} // namespace

namespace {

/// Entropy-codes a quantised block (natural order) whose non-zero coefficients are the set bits of the
/// zig-zag mask `nonzero` (bit 0, the DC term, is not read).
int32_t encode_quantised(JPEGCodecContext* c, const int32_t* quantised, uint64_t nonzero,
                         const JPEGHuffmanTableRecord* dc, const JPEGHuffmanTableRecord* ac, int component) {
    c->entropy_status = 1;
    // Table pointers in locals: the sink's byte stores would otherwise make every use reload them.
    const JPEGHuffmanCode* const acCodes = ac->codes;
    const JPEGHuffmanCode zrl = acCodes[0xF0];
    const JPEGHuffmanCode eob = acCodes[0];
    BitSink sink(c);
    const int32_t diff = quantised[0] - c->dc_prediction[component];
    c->dc_prediction[component] = quantised[0];
    const int32_t dcs = category(diff < 0 ? -diff : diff);
    sink.put_coded(dc->codes[dcs], diff, dcs);
    if (c->entropy_status < 0) {
        return c->entropy_status;
    }
    // Only the non-zero coefficients are visited; the zeros between them are the runs.
    int last = 0;
    for (uint64_t rest = nonzero & ~uint64_t{1}; rest != 0; rest &= rest - 1) {
        const int z = __builtin_ctzll(rest);
        int run = z - last - 1;
        for (; run >= 16; run -= 16) {
            sink.put(static_cast<uint32_t>(zrl.code), zrl.length);
        }
        const int32_t v = quantised[kJPEGZigZag[z]];
        const auto magnitude = static_cast<uint32_t>(v < 0 ? -v : v);
        const int32_t s = 32 - __builtin_clz(magnitude); // v is not zero
        sink.put_coded(acCodes[run * 16 + s], v, s);
        last = z;
    }
    if (last != 63) {
        sink.put(static_cast<uint32_t>(eob.code), eob.length);
    }
    return c->entropy_status;
}

/// Whether the 8 x 8 samples at src (rows `stride` bytes apart) all equal the first.
bool flat_area(const uint8_t* src, int stride) {
    const uint64_t first = src[0] * 0x0101010101010101ull;
    uint64_t differ;
    std::memcpy(&differ, src, 8);
    if (differ != first) {
        return false; // the first row already differs: a scanned page's blocks end here
    }
    differ = 0;
    for (int y = 1; y < 8; ++y) {
        uint64_t row;
        std::memcpy(&row, src + y * stride, 8);
        differ |= row ^ first;
    }
    return differ == 0;
}

/// The quantised DC term of a flat block of samples `sample`: its transform is the forward DCT's flat
/// case (only the DC term, F(724 * 8 F(724 * 8 v)) of the level-shifted v), quantised as the block
/// quantiser does it (the magnitude rounded to nearest, halves up, the sign kept).
int32_t flat_block_dc(int sample, const JPEGQuantTableRecord* q) {
    const int32_t v = sample - 128;
    const int32_t rowDc = (724 * 8 * v + 1024) >> 11;
    const int32_t dc = (724 * 8 * rowDc + 1024) >> 11;
    const auto n = static_cast<uint32_t>((dc < 0 ? -dc : dc) + (q->values[0] >> 1));
    const auto qm =
        static_cast<int32_t>(n < kJPEGReciprocalLimit ? (n * q->reciprocals[0]) >> kJPEGReciprocalShift
                                                      : n / static_cast<uint32_t>(q->values[0]));
    return dc < 0 ? -qm : qm;
}

} // namespace

int32_t rstJPEGEncodeBlock(JPEGCodecContext* c, const int32_t* block, const JPEGHuffmanTableRecord* dc,
                           const JPEGHuffmanTableRecord* ac, const JPEGQuantTableRecord* q, int component) {
    int32_t quantised[64];
    const uint64_t nonzero = rst_jpeg_kernels::quantise_block(block, q, quantised);
    return encode_quantised(c, quantised, nonzero, dc, ac, component);
}

int32_t rstJPEGEncodeBand(JPEGCodecContext* c) {
    for (int i = 0; i < c->components; ++i) {
        if (c->resample[i] != nullptr) {
            c->resample[i](c, i);
        }
    }
    const int bandH = 8 * c->vmax;
    const bool lastBand = (c->bands_coded + 1) * bandH >= c->height;
    int32_t status = 1;
    for (int m = 0; m < c->mcus_per_band; ++m) {
        // A block whose samples are all equal (paper, flat colour) has only a DC term: it skips the
        // transform and the quantiser, which would give that term and zeros. The others are
        // transformed and quantised as they are taken.
        int flatSample[12];
        uint64_t nonzero[12];
        int b = 0;
        for (int i = 0; i < c->components; ++i) {
            const int stride = c->resample[i] != nullptr ? c->band_width[i] : c->planes[i].stride;
            const uint8_t* base = c->planes[i].start + m * c->mcu_width[i];
            const JPEGQuantTableRecord* q = &c->quant_tables[c->quant_table_of[i]];
            for (int by = 0; by < c->vs[i]; ++by) {
                for (int bx = 0; bx < c->hs[i]; ++bx, ++b) {
                    const uint8_t* area = base + (by * 8) * stride + bx * 8;
                    flatSample[b] = flat_area(area, stride) ? area[0] : -1;
                    if (flatSample[b] < 0) {
                        nonzero[b] = rst_jpeg_kernels::transform_quantise(area, stride, q, c->blocks[b]);
                    }
                }
            }
        }
        b = 0;
        for (int i = 0; i < c->components; ++i) {
            const JPEGQuantTableRecord* q = &c->quant_tables[c->quant_table_of[i]];
            const JPEGHuffmanTableRecord* dc = &c->dc_tables[c->dc_table_of[i]];
            const JPEGHuffmanTableRecord* ac = &c->ac_tables[c->ac_table_of[i]];
            for (int k = 0; k < c->blocks_per_mcu[i]; ++k, ++b) {
                if (flatSample[b] >= 0) {
                    const int32_t dcOnly[1] = {flat_block_dc(flatSample[b], q)};
                    status = encode_quantised(c, dcOnly, 0, dc, ac, i);
                } else {
                    status = encode_quantised(c, c->blocks[b], nonzero[b], dc, ac, i);
                }
                if (status < 0) {
                    return status;
                }
            }
        }
        ++c->restart_count;
        if (c->restart_interval > 0 && static_cast<uint32_t>(c->restart_count) >= c->restart_interval) {
            status = c->end_of_interval(c);
            if (status < 0) {
                return status;
            }
            // A marker whenever MCUs of the image follow, so that a decoder counting the interval
            // finds it also inside the last band.
            const bool lastMcu = lastBand && m == c->mcus_per_band - 1;
            if (!lastMcu) {
                const uint8_t rst[2] = {0xFF, static_cast<uint8_t>(0xD0 | (c->marker_counter & 7))};
                ++c->marker_counter;
                if (put_marker_bytes(c, rst, 2) < 0) {
                    return -11;
                }
            }
            c->restart_count = 0;
        }
    }
    ++c->bands_coded;
    for (int i = 0; i < c->components; ++i) {
        c->planes[i].row = c->planes[i].start;
    }
    c->band_rows = 0;
    return status;
}

void rstJPEGEncoderPadBand(JPEGCodecContext* c) {
    const int bandH = 8 * c->vmax;
    if (c->band_rows == 0) {
        return;
    }
    for (int i = 0; i < c->components; ++i) {
        JPEGPlane& p = c->planes[i];
        const uint8_t* last = p.start + (c->band_rows - 1) * p.stride;
        for (int r = c->band_rows; r < bandH; ++r) {
            std::memcpy(p.start + r * p.stride, last, p.stride);
        }
    }
}

int32_t rstJPEGWriteHeaders(JPEGCodecContext* c) {
    RillowStream* s = c->stream;
    const int previousOrder = s->set_byte_order(s, 0);
    auto done = [&](int32_t r) {
        s->set_byte_order(s, previousOrder);
        return r;
    };
    Segment seg;
    seg.u8(0xFF);
    seg.u8(0xD8);
    uint32_t mode = c->marker_mode;
    if (mode != 1 && mode != 4 && mode != 8) {
        const int32_t code = code_of(c->pixel_type);
        mode = (code == 0x27 || code == 0x47) ? 4 : (code == 0x28 ? 1 : 8);
    }
    if (mode == 1) {
        seg.u8(0xFF);
        seg.u8(0xE0);
        seg.u16(16);
        for (char ch : {'J', 'F', 'I', 'F', '\0'}) {
            seg.u8(ch);
        }
        seg.u8(1);
        seg.u8(2);
        seg.u8(1);
        seg.u16(c->x_resolution & 0xFFFF);
        seg.u16(c->y_resolution & 0xFFFF);
        seg.u8(0);
        seg.u8(0);
    } else if (mode == 4) {
        seg.u8(0xFF);
        seg.u8(0xE1);
        seg.u16(12);
        for (char ch : {'G', '3', 'F', 'A', 'X', '\0'}) {
            seg.u8(ch);
        }
        seg.u16(1994);
        seg.u16(c->x_resolution & 0xFFFF);
    }
    const int32_t start = s->tell(s->handle);
    if (start < 0) {
        return done(-11);
    }
    // Table positions are stream positions: the segment's bytes go out in one write from `start`.
    auto position = [&](int slot, int offset) {
        if (c->table_positions[slot] != nullptr) {
            *c->table_positions[slot] = start + offset;
        }
    };
    // DHT
    const int tables = c->components == 1 ? 2 : 4;
    int sum = 0;
    for (int t = 0; t < tables; ++t) {
        const int which = (t & 1) == 0 ? (t >> 1) : 2 + (t >> 1); // DC0, AC0, DC1, AC1
        for (int l = 0; l < 16; ++l) {
            sum += rstJPEGStandardBits(which)[l];
        }
    }
    seg.u8(0xFF);
    seg.u8(0xC4);
    seg.u16(2 + 17 * tables + sum);
    for (int t = 0; t < tables; ++t) {
        const int cls = t & 1;
        const int num = t >> 1;
        const int which = cls == 0 ? num : 2 + num;
        seg.u8((cls << 4) | num);
        for (int comp = 0; comp < c->components; ++comp) {
            if ((comp == 0 ? 0 : 1) == num) {
                position((cls == 0 ? 3 : 6) + comp, seg.n);
            }
        }
        const uint8_t* bits = rstJPEGStandardBits(which);
        int n = 0;
        for (int l = 0; l < 16; ++l) {
            seg.u8(bits[l]);
            n += bits[l];
        }
        for (int i = 0; i < n; ++i) {
            seg.u8(rstJPEGStandardValues(which)[i]);
        }
    }
    // DQT
    seg.u8(0xFF);
    seg.u8(0xDB);
    seg.u16(2 + 65 * c->quant_table_count);
    for (int t = 0; t < c->quant_table_count; ++t) {
        for (int comp = 0; comp < c->components; ++comp) {
            if (c->quant_table_of[comp] == t) {
                position(comp, seg.n);
            }
        }
        seg.u8(t);
        for (int z = 0; z < 64; ++z) {
            seg.u8(c->quant_tables[t].values[kJPEGZigZag[z]]);
        }
    }
    // DRI
    seg.u8(0xFF);
    seg.u8(0xDD);
    seg.u16(4);
    seg.u16(static_cast<int>(c->restart_interval & 0xFFFF));
    // SOF0
    seg.u8(0xFF);
    seg.u8(0xC0);
    seg.u16(8 + 3 * c->components);
    seg.u8(8);
    c->sof_height_position = static_cast<uint32_t>(start + seg.n);
    seg.u16(c->height);
    seg.u16(c->width);
    seg.u8(c->components);
    for (int i = 0; i < c->components; ++i) {
        seg.u8(i);
        seg.u8((c->hs[i] << 4) | c->vs[i]);
        seg.u8(i == 0 ? 0 : 1);
    }
    // SOS
    seg.u8(0xFF);
    seg.u8(0xDA);
    seg.u16(6 + 2 * c->components);
    seg.u8(c->components);
    for (int i = 0; i < c->components; ++i) {
        seg.u8(i);
        seg.u8(i == 0 ? 0x00 : 0x11);
    }
    seg.u8(0);
    seg.u8(63);
    seg.u8(0);
    return done(put_marker_bytes(c, seg.bytes, seg.n));
}
