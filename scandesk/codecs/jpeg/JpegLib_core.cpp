// The coding core of the JPEG library for one 8 x 8 block: the forward DCT with level shift and
// the inverse DCT (the Loeffler-Ligtenberg-Moschytz factorisation with 13-bit constants, two
// passes), quantisation, Huffman code derivation (ITU-T T.81 Annex C and
// F.2.2.3), the bit writer with byte stuffing and the bit reader that stops at markers, and the
// entropy coding of the blocks of one MCU (T.81 F.1.2 and F.2.2) with restart markers.

#include <cstdlib>
#include <cstring>

#include "scandesk/Common/ComMem.h"
#include "scandesk/codecs/jpeg/JpegLib.h"
#include "scandesk/codecs/jpeg/JpegLib_internal.h"

using namespace jpeg_internal;

namespace jpeg_internal {
// Turns blocks of samples into entropy-coded bits and back. In compression a block passes through
// the forward DCT, quantisation and EncodeBlocks; in decompression DecodeBlocks gives coefficients
// already multiplied by their quantiser, for the inverse DCT and the range limit. The forward DCT
// leaves its results multiplied by 8 and the quantisation takes that out again, so the two have to
// change together. Bit buffers live in the stream, DC predictors and restart countdowns in the
// component. BuildCoreTables has to fill this global table before a forward DCT runs.
int32_t* g_multiplierTables = nullptr;
} // namespace jpeg_internal

namespace {

// FIX(x) = x x 8192 rounded, in the order of the multiplier tables.
enum DctConstant {
    k0_298 = 0, // 2446
    k0_390,     // 3196
    k0_541,     // 4433
    k0_765,     // 6270
    k0_899,     // 7373
    k1_175,     // 9633
    k1_501,     // 12299
    k1_847,     // 15137
    k1_961,     // 16069
    k2_053,     // 16819
    k2_562,     // 20995
    k3_072,     // 25172
};
// Has to keep the order of DctConstant, which indexes both this array and the tables.
constexpr int32_t kDctConstants[12] = {2446,  3196,  4433,  6270,  7373,  9633,
                                       12299, 15137, 16069, 16819, 20995, 25172};
// Magnitudes 0 to 1024, both included.
constexpr int kTableEntries = 1025;

// Entry n keeps the n lowest bits. It ends at 16, which limits what one call of the bit functions
// can move.
constexpr uint32_t kBitMask[17] = {0,   1,    3,    7,    15,   31,    63,    127,  255,
                                   511, 1023, 2047, 4095, 8191, 16383, 32767, 65535};

inline int32_t Descale(int32_t x, int n) {
    // Adding half the divisor makes the shift round to the nearest value, halves upward: with n =
    // 2, 7 gives 2, -7 gives -2 and -6 gives -1.
    return (x + (1 << (n - 1))) >> n;
}
inline int64_t Descale64(int64_t x, int n) {
    return (x + (int64_t{1} << (n - 1))) >> n;
}

// v x constant through the constant's multiplier table where |v| is within it.
inline int32_t Mul(int32_t v, DctConstant k) {
    // Only magnitudes are tabulated and the sign is put back afterwards: -3 with k0_541 looks up
    // 13299 and returns -13299.
    const int32_t magnitude = v < 0 ? -v : v;
    if (magnitude <= 1024) {
        const int32_t product = g_multiplierTables[k * kTableEntries + magnitude];
        return v < 0 ? -product : product;
    }
    return v * kDctConstants[k];
}

// One pass of the forward transform over 8 values `stride` apart.
void ForwardPass(int32_t* d, int stride, int32_t levelShift, bool secondPass) {
    // The eight inputs are read before anything is stored, because the results overwrite them.
    const int32_t d0 = d[0], d1 = d[stride], d2 = d[2 * stride], d3 = d[3 * stride];
    const int32_t d4 = d[4 * stride], d5 = d[5 * stride], d6 = d[6 * stride], d7 = d[7 * stride];
    // Each sum joins two samples, so a shift of 256 takes 128 from each. The differences need
    // none, as it cancels there.
    const int32_t tmp0 = d0 + d7 - levelShift, tmp1 = d1 + d6 - levelShift;
    const int32_t tmp2 = d2 + d5 - levelShift, tmp3 = d3 + d4 - levelShift;
    const int32_t tmp7 = d0 - d7, tmp6 = d1 - d6, tmp5 = d2 - d5, tmp4 = d3 - d4;
    const int32_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
    // The first pass removes 11 of the constants' 13 bits and keeps 2 for accuracy; the second
    // removes 13 + 2.
    const int shift = secondPass ? 15 : 11;
    if (secondPass) {
        // For a block of 200s each row gives 8 x 72 x 4 = 2304. The column then sums to 18432, and
        // a quarter of that is 4608, eight times the DC value 576.
        d[0] = Descale(tmp10 + tmp11, 2);
        d[4 * stride] = Descale(tmp10 - tmp11, 2);
    } else {
        d[0] = (tmp10 + tmp11) * 4;
        d[4 * stride] = (tmp10 - tmp11) * 4;
    }
    int32_t z1 = Mul(tmp12 + tmp13, k0_541);
    d[2 * stride] = Descale(z1 + Mul(tmp13, k0_765), shift);
    d[6 * stride] = Descale(z1 - Mul(tmp12, k1_847), shift);
    z1 = tmp4 + tmp7;
    const int32_t z2 = tmp5 + tmp6, z3 = tmp4 + tmp6, z4 = tmp5 + tmp7;
    const int32_t z5 = Mul(z3 + z4, k1_175);
    d[7 * stride] = Descale(Mul(tmp4, k0_298) - Mul(z1, k0_899) - Mul(z3, k1_961) + z5, shift);
    d[5 * stride] = Descale(Mul(tmp5, k2_053) - Mul(z2, k2_562) - Mul(z4, k0_390) + z5, shift);
    d[3 * stride] = Descale(Mul(tmp6, k3_072) - Mul(z2, k2_562) - Mul(z3, k1_961) + z5, shift);
    d[1 * stride] = Descale(Mul(tmp7, k1_501) - Mul(z1, k0_899) - Mul(z4, k0_390) + z5, shift);
}

// One pass of the inverse transform; products in 64 bits so that damaged coefficients cannot
// overflow.
void InversePass(const int64_t* p, int stride, int64_t* out, int outStride, bool secondPass) {
    // The second pass removes the 13 constant bits, the 2 kept by the first pass and 3 more for
    // the transform's division by 8.
    const int shift = secondPass ? 18 : 11;
    bool acZero = true;
    for (int i = 1; i < 8; ++i)
        acZero = acZero && p[i * stride] == 0;
    // With only the first value set the outputs are equal, and this short way rounds like the full
    // one. A lone DC of 80 becomes 320 in the first pass and (320 + 16) >> 5 = 10 in the second.
    if (acZero) {
        const int64_t dc = secondPass ? Descale64(p[0], 5) : p[0] * 4;
        for (int i = 0; i < 8; ++i)
            out[i * outStride] = dc;
        return;
    }
    const int64_t p0 = p[0], p1 = p[stride], p2 = p[2 * stride], p3 = p[3 * stride];
    const int64_t p4 = p[4 * stride], p5 = p[5 * stride], p6 = p[6 * stride], p7 = p[7 * stride];
    int64_t z1 = (p2 + p6) * 4433;
    const int64_t tmp2 = z1 - p6 * 15137, tmp3 = z1 + p2 * 6270;
    const int64_t tmp0 = (p0 + p4) * 8192, tmp1 = (p0 - p4) * 8192;
    const int64_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
    const int64_t z5 = (p7 + p5 + p3 + p1) * 9633;
    z1 = -(p7 + p1) * 7373;
    const int64_t z2 = -(p5 + p3) * 20995;
    const int64_t z3 = z5 - (p7 + p3) * 16069;
    const int64_t z4 = z5 - (p5 + p1) * 3196;
    const int64_t o0 = p7 * 2446 + z1 + z3;
    const int64_t o1 = p5 * 16819 + z2 + z4;
    const int64_t o2 = p3 * 25172 + z2 + z3;
    const int64_t o3 = p1 * 12299 + z1 + z4;
    out[0] = Descale64(tmp10 + o3, shift);
    out[7 * outStride] = Descale64(tmp10 - o3, shift);
    out[1 * outStride] = Descale64(tmp11 + o2, shift);
    out[6 * outStride] = Descale64(tmp11 - o2, shift);
    out[2 * outStride] = Descale64(tmp12 + o1, shift);
    out[5 * outStride] = Descale64(tmp12 - o1, shift);
    out[3 * outStride] = Descale64(tmp13 + o0, shift);
    out[4 * outStride] = Descale64(tmp13 - o0, shift);
}

// Gives the size category of a value: 0 for 0, 3 for 5. The argument must not be negative, or the
// shift would never reach 0.
int32_t BitsOf(int32_t magnitude) {
    int32_t s = 0;
    while (magnitude != 0) {
        ++s;
        magnitude >>= 1;
    }
    return s;
}

// EXTEND (T.81 F.2.2.1).
inline int32_t Extend(int32_t v, int32_t s) {
    // With s = 3, 5 stays 5, while 2 is below 4 and becomes 2 + 1 - 8 = -5. Size 0 is taken out
    // first because s - 1 would be a negative shift.
    return s == 0 ? 0 : v < (1 << (s - 1)) ? v + 1 - (1 << s) : v;
}

inline void PutHuffman(JpegStream* s, const JpegHuffmanTable* t, int32_t symbol, uint32_t extra,
                       int32_t extraBits) {
    JpegLib_PutBits2(s, t->code[symbol], t->codeLength[symbol], extra, extraBits);
}

// The symbol is the size plus symbolBase, which carries the zero run in its upper four bits.
// Negative values are sent as v - 1: -5 has size 3 and sends -6 & 7 = 2, which Extend turns back
// into -5.
void EncodeValue(JpegStream* s, const JpegHuffmanTable* t, int32_t symbolBase, int32_t v) {
    const int32_t magnitude = v < 0 ? -v : v;
    const int32_t bits = BitsOf(magnitude);
    const uint32_t extra = static_cast<uint32_t>(v < 0 ? v - 1 : v) & kBitMask[bits];
    PutHuffman(s, t, symbolBase + bits, extra, bits);
}

// Writes RSTn when a countdown has run out and reloads it.
void RestartStepEncode(JpegCodec* c, JpegComponent* k) {
    if (k->restartCountdown == 0) {
        // The open byte is completed first, since a marker has to start on a byte boundary.
        JpegLib_FlushBits(k->stream);
        JpegLib_WriteRestart(c, k);
        k->restartCountdown = k->restartInterval;
        // An interleaved scan carries the components together, so the predictors start anew
        // together; otherwise only this component's scan restarts.
        if (c->interleaved) {
            for (int i = 0; i < c->componentCount; ++i)
                c->components[i].dcPredictor = 0;
        } else {
            k->dcPredictor = 0;
        }
    }
    // After a reload with interval 4 the count is 3, and the next marker comes four calls later.
    --k->restartCountdown;
}

// The counterpart of RestartStepEncode. It has to reset the same predictors at the same places, or
// the DC values would drift. Padding bits left in the buffer are dropped before the marker is
// read.
int RestartStepDecode(JpegCodec* c, JpegComponent* k) {
    if (k->restartCountdown == 0) {
        JpegLib_ClearBits(k->stream);
        if (!JpegLib_ReadRestart(c, k))
            return 0;
        k->restartCountdown = k->restartInterval;
        if (c->interleaved) {
            for (int i = 0; i < c->componentCount; ++i)
                c->components[i].dcPredictor = 0;
        } else {
            k->dcPredictor = 0;
        }
    }
    --k->restartCountdown;
    return 1;
}

} // namespace

namespace jpeg_internal {

int BuildCoreTables() {
    // A repeated call keeps the existing tables.
    if (g_multiplierTables != nullptr)
        return 1;
    g_multiplierTables = static_cast<int32_t*>(ComMem_Alloc(12 * kTableEntries * sizeof(int32_t), 0));
    if (g_multiplierTables == nullptr)
        return 0;
    for (int k = 0; k < 12; ++k) {
        for (int32_t j = 0; j < kTableEntries; ++j)
            g_multiplierTables[k * kTableEntries + j] = j * kDctConstants[k];
    }
    return 1;
}

// After this the forward DCT has no tables to multiply with. The inverse DCT has its constants
// written out and does not need them.
void FreeCoreTables() {
    g_multiplierTables = static_cast<int32_t*>(ComMem_Free(g_multiplierTables));
}

} // namespace jpeg_internal

uint8_t JpegLib_RangeLimit(int32_t value) {
    // Puts back the 128 taken by the level shift, then clamps: -130 gives 0, 10 gives 138 and 200
    // gives 255.
    value += 128;
    return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// Rows, then columns. The result is the DCT of T.81 A.3.3 multiplied by 8: the three fraction
// bits are kept until quantisation, which then rounds once (at the fine quantisation of the
// high quality presets a transform rounded to whole units loses most of a decibel).
void JpegLib_ForwardDct(int16_t* block) {
    // The passes need more than 16 bits in between. For 8-bit samples the results fit again: the
    // DC value runs from -8192 to 8128.
    int32_t work[64];
    for (int i = 0; i < 64; ++i)
        work[i] = block[i];
    // The level shift is applied here only, so the column pass gets 0.
    for (int row = 0; row < 8; ++row)
        ForwardPass(work + 8 * row, 1, 256, false);
    for (int col = 0; col < 8; ++col)
        ForwardPass(work + col, 8, 0, true);
    for (int i = 0; i < 64; ++i)
        block[i] = static_cast<int16_t>(work[i]);
}

void JpegLib_InverseDct(int16_t* block) {
    int64_t in[64], mid[64], out[64];
    for (int i = 0; i < 64; ++i)
        in[i] = block[i];
    // Columns first, then rows: the order of the common decoders, so that our samples round as
    // theirs do.
    for (int col = 0; col < 8; ++col)
        InversePass(in + col, 8, mid + col, 8, false);
    for (int row = 0; row < 8; ++row)
        InversePass(mid + 8 * row, 1, out + 8 * row, 1, true);
    for (int i = 0; i < 64; ++i) {
        const int64_t v = out[i];
        // Damaged data can give values beyond 16 bits. Clamping keeps their sign, where a plain
        // cast could turn a bright sample dark.
        block[i] = static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
    }
}

void JpegLib_Quantize(JpegCodec* c, int16_t* block, int32_t table) {
    const uint16_t* q = c->quant[table].values;
    for (int i = 0; i < 64; ++i) {
        const int32_t qv = q[i] * 8; // the coefficients carry three fraction bits
        int32_t v = block[i];
        // Half the divisor is added away from zero, because the division truncates. With q = 16
        // the divisor is 128: 200 becomes 264 / 128 = 2, -200 becomes -2, and 60 becomes 124,
        // which is below 128 and gives 0.
        v = v > 0 ? v + (qv >> 1) : v - (qv >> 1);
        block[i] = static_cast<int16_t>((v < 0 ? -v : v) < qv ? 0 : v / qv);
    }
}

// Fills the code tables by symbol for the encoder and by length for the decoder. One code of
// length 2 and five of length 3 give 00 and then 010 to 110.
void JpegLib_BuildHuffmanCodes(JpegHuffmanTable* t) {
    const uint8_t* bits = t->definition + 1; // BITS[0] counts codes of length 1
    const uint8_t* values = t->definition + 17;
    std::memset(t->codeLength, 0, sizeof(t->codeLength));
    std::memset(t->code, 0, sizeof(t->code));
    uint32_t code = 0;
    int32_t k = 0;
    for (int l = 1; l <= 16; ++l) {
        // Counts that add up to more than 256 symbols are cut off there.
        if (bits[l - 1] > 0 && k < 256) {
            t->valPtr[l] = static_cast<uint16_t>(k);
            t->minCode[l] = static_cast<uint16_t>(code);
            for (int i = 0; i < bits[l - 1] && k < 256; ++i, ++k, ++code) {
                t->code[values[k]] = static_cast<uint16_t>(code);
                t->codeLength[values[k]] = static_cast<uint8_t>(l);
            }
            t->maxCode[l] = static_cast<int32_t>(code - 1);
        } else {
            // Lies below every code, so DecodeSymbol passes over this length.
            t->maxCode[l] = -1;
        }
        // Appends a 0 bit to the next free code, which is needed for lengths without codes too.
        code <<= 1;
    }
    t->maxCode[17] = 0xFFFF;
    t->symbolCount = static_cast<uint16_t>(k);
}

void JpegLib_PutBits(JpegStream* s, uint32_t value, int32_t n) {
    // The waiting bits stand at the top of a 24-bit buffer. No more than 7 wait between calls, so
    // 16 new ones fit. With 3 waiting and 7 new the count is 10: one byte goes out and 2 bits
    // stay.
    int32_t count = s->bitCount + n;
    uint32_t buffer = s->bitBuffer | ((value & kBitMask[n]) << (24 - count));
    while (count >= 8) {
        const int byte = static_cast<int>((buffer >> 16) & 0xFF);
        s->ops->putc(s, byte);
        if (byte == 0xFF)
            s->ops->putc(s, 0x00); // T.81 F.1.2.3 byte stuffing
        buffer = (buffer << 8) & 0xFFFFFF;
        count -= 8;
    }
    s->bitBuffer = buffer;
    s->bitCount = count;
}

void JpegLib_PutBits2(JpegStream* s, uint32_t code, int32_t codeLength, uint32_t value, int32_t valueLength) {
    // PutBits takes at most 16 bits, so longer pairs go out in two calls, code first.
    if (codeLength + valueLength <= 16) {
        JpegLib_PutBits(s, (code << valueLength) | (value & kBitMask[valueLength]), codeLength + valueLength);
    } else {
        JpegLib_PutBits(s, code, codeLength);
        JpegLib_PutBits(s, value, valueLength);
    }
}

void JpegLib_FlushBits(JpegStream* s) {
    // With 3 bits waiting, five of the seven 1 bits complete the byte and two are dropped. On a
    // byte boundary nothing is written.
    JpegLib_PutBits(s, 0x7F, 7);
    JpegLib_ClearBits(s);
}

// Serves both writer and reader. Waiting bits are lost, so a writer has to go through FlushBits.
void JpegLib_ClearBits(JpegStream* s) {
    s->bitBuffer = 0;
    s->bitCount = 0;
    s->zeroFill = 0;
}

// Zero bytes supplied beyond the data are accepted up to a limit. DecodeBlocks asks before each
// flagged block, so truncated data ends with an error.
int JpegLib_DataExhausted(const JpegStream* s) {
    if (s->zeroFill <= kJpegMaxZeroFill)
        return 0;
    JpegLib_SetError(kJpegErrCorrupt);
    return 1;
}

uint32_t JpegLib_GetBits(JpegStream* s, int32_t n) {
    // Below 25 bits another byte still fits into the 32-bit buffer.
    while (s->bitCount < 25) {
        int b = s->ops->getc(s);
        if (b == 0xFF) {
            const int next = s->ops->getc(s);
            // A stuffed FF 00 counts as the data byte FF, with the 00 already consumed.
            if (next != 0x00) {
                // A marker (or the end of the data): leave it unread and supply zero bits.
                s->ops->seek(s, next < 0 ? -1 : -2, 1);
                // Zeros are made up only when the real bits do not cover the request, so reading
                // ahead to a marker adds nothing to zeroFill.
                if (s->bitCount >= n)
                    break;
                b = 0;
                ++s->zeroFill;
            }
        } else if (b < 0) {
            if (s->bitCount >= n)
                break;
            b = 0;
            ++s->zeroFill;
        }
        s->bitBuffer = (s->bitBuffer << 8) | static_cast<uint32_t>(b);
        s->bitCount += 8;
    }
    s->bitCount -= n;
    return (s->bitBuffer >> s->bitCount) & kBitMask[n];
}

// Lengthens the code bit by bit until it is no larger than the largest code of its length. With
// the codes 00 and 010 to 110, the bits 101 stop at length 3 with index 1 + 5 - 2 = 4, the fifth
// symbol.
int32_t JpegLib_DecodeSymbol(JpegStream* s, const JpegHuffmanTable* t) {
    int32_t code = static_cast<int32_t>(JpegLib_GetBits(s, 1));
    int l = 1;
    while (l <= 16 && code > t->maxCode[l]) {
        code = code * 2 + static_cast<int32_t>(JpegLib_GetBits(s, 1));
        ++l;
    }
    if (l > 16) {
        JpegLib_SetError(kJpegErrHuffmanCode);
        return 0;
    }
    const int32_t index = t->valPtr[l] + code - t->minCode[l];
    return t->definition[17 + (index & 0xFF)];
}

// A DC difference has no zero run, so its symbol is the size alone.
void JpegLib_EncodeDifference(int32_t difference, const JpegHuffmanTable* table, JpegStream* s) {
    EncodeValue(s, table, 0, difference);
}

int JpegLib_EncodeBlocks(JpegCodec* c, int16_t* blocks, int32_t count, const uint8_t* flags,
                         const uint8_t* map) {
    // Each scan restarts at its own interval: the frame's for an interleaved scan (component 0's
    // countdown), each component's for one scan per component.
    if (c->interleaved && c->components[0].restartInterval != 0)
        RestartStepEncode(c, &c->components[0]);
    for (int32_t i = 0; i < count; ++i) {
        if (!flags[i])
            continue;
        JpegComponent* k = &c->components[map[i]];
        if (!c->interleaved && k->restartInterval != 0)
            RestartStepEncode(c, k);
        const int16_t* block = blocks + 64 * i;
        JpegStream* s = k->stream;
        // Only the change from the component's previous block is coded: 50 after 47 sends 3.
        const int32_t diff = block[0] - k->dcPredictor;
        k->dcPredictor = block[0];
        EncodeValue(s, k->dcTable, 0, diff);
        int32_t run = 0;
        for (int z = 1; z < 64; ++z) {
            const int32_t v = block[kJpegZigZag[z]];
            if (v == 0) {
                // Reached only when the block ends in zeros, which one EOB covers. A block with a
                // nonzero last coefficient gets none.
                if (z == 63)
                    PutHuffman(s, k->acTable, 0x00, 0, 0); // EOB
                ++run;
                continue;
            }
            // Long runs are written only once a nonzero value follows. A run of 20 before the
            // value 3 gives one ZRL and then run 4 with size 2, symbol 66.
            while (run > 15) {
                PutHuffman(s, k->acTable, 0xF0, 0, 0); // ZRL
                run -= 16;
            }
            EncodeValue(s, k->acTable, run * 16, v);
            run = 0;
        }
    }
    return 1;
}

int JpegLib_DecodeBlocks(JpegCodec* c, int16_t* blocks, int32_t count, const uint8_t* flags,
                         const uint8_t* map) {
    // Only coded coefficients are stored below, so the others, and blocks without a flag, have to
    // be zero beforehand.
    std::memset(blocks, 0, static_cast<size_t>(count) * 64 * sizeof(int16_t));
    if (c->interleaved && c->components[0].restartInterval != 0 && !RestartStepDecode(c, &c->components[0]))
        return 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!flags[i])
            continue;
        JpegComponent* k = &c->components[map[i]];
        if (!c->interleaved && k->restartInterval != 0 && !RestartStepDecode(c, k))
            return 0;
        int16_t* block = blocks + 64 * i;
        JpegStream* s = k->stream;
        const uint16_t* q = k->quant->values;
        if (JpegLib_DataExhausted(s))
            return 0;
        const int32_t dcSize = JpegLib_DecodeSymbol(s, k->dcTable);
        if (dcSize > 15) {
            JpegLib_SetErrorQuiet(kJpegErrHuffmanCode);
            return 0;
        }
        const int32_t diff =
            dcSize == 0 ? 0 : Extend(static_cast<int32_t>(JpegLib_GetBits(s, dcSize)), dcSize);
        // The predictor stays in quantised units; only the stored coefficient is multiplied, or
        // the next difference would be added to the wrong base.
        k->dcPredictor = static_cast<int16_t>(k->dcPredictor + diff);
        block[0] = static_cast<int16_t>(k->dcPredictor * q[0]);
        for (int z = 1; z < 64; ++z) {
            const int32_t rs = JpegLib_DecodeSymbol(s, k->acTable);
            const int32_t r = rs >> 4, size = rs & 15;
            if (size == 0) {
                if (r != 15)
                    break; // EOB
                z += 15;   // ZRL: sixteen zeros (the loop adds the last)
                continue;
            }
            // At z = 1, symbol 66 means run 4 and size 2, so the value belongs to z = 5.
            z += r;
            // A damaged run can lead past the last coefficient, so this is tested before z indexes
            // the zigzag table.
            if (z > 63) {
                JpegLib_SetErrorQuiet(kJpegErrHuffmanCode);
                return 0;
            }
            const int natural = kJpegZigZag[z];
            block[natural] = static_cast<int16_t>(
                Extend(static_cast<int32_t>(JpegLib_GetBits(s, size)), size) * q[natural]);
        }
    }
    return 1;
}
