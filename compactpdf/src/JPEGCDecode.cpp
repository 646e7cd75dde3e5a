/*
 * Decodes a baseline JPEG held in memory into sample rows, one MCU row at a time.
 * JPEGC_DecompressSegInit must come first: it copies the bytes and runs ReadHeader, which fills
 * the tables, the component layout and the row buffers in JPEGCDecoder. JPEGC_DecodeRow then calls
 * DecodeMcuRow until the wanted MCU row is in the buffers, and DecodeBlock takes each block
 * through Decode, GetBits and FillBits, dequantisation and the inverse DCT. Position, bit buffer,
 * DC predictors and restart counters are shared state that moves forward only, so rows must be
 * asked for from top to bottom. Bad header data ends in NLay_Fail, while a bad Huffman code is
 * replaced by symbol 0.
 */
#include "compactpdf/src/JPEGC.h"

// Decoder of ITU-T T.81 baseline sequential DCT streams: the marker segments of B.2
// up to the first scan, Huffman decoding by F.2.2 with an 8-bit look-ahead, the
// restart intervals of F.2.2.4 (RSTm expected in turn), dequantisation and an inverse
// DCT with the same fixed-point cosines as the encoder, and replication of chroma
// sampled at a lower rate.

#include "compactpdf/src/JPEGCBasis_internal.h"
#include "compactpdf/src/JPIOC.h"
#include "compactpdf/src/NLayFail.h"

#include <array>
#include <cstring>

namespace {

using jpegc::kBasis;

constexpr const char* kJPEGCDecodeUnit = ".\\src\\JPEGC.cpp";

// Scratch of one block: coefficients and dequantised values.
struct BlockScratch {
    // Zigzag order, as read from the stream.
    int coef[64];
    // Natural order, after multiplication and clamping.
    int dequant[64];
};

// Canonical Huffman table: counts and symbols come from the DHT segment, the rest is derived by
// BuildTable. Arrays with 17 or 18 entries are indexed by code length, starting at 1.
struct DecodeTable {
    bool defined = false;
    uint8_t counts[16];
    uint8_t symbols[256];
    int maxCode[18]; // largest code of each length, -1 when none
    // Index in symbols of the first code of each length; with minCode it turns a code into a
    // symbol index.
    int valPtr[17];
    int minCode[17];
    uint16_t lookahead[256]; // (length << 8) | symbol, 0 when longer than 8 bits
};

// One frame component. Its rows buffer holds a single MCU row and is overwritten by the next one.
struct DecComponent {
    int id, h, v, tq, td, ta;
    int width;           // samples of the component
    int blocksAcross;    // blocks of one MCU row per row of blocks
    unsigned char* rows; // one MCU row: (mcusPerRow * h * 8) x (v * 8)
    int stride;
    unsigned char* line; // one output row at the image width
};

} // namespace

struct JPEGCDecoder {
    SState* ctx;
    // Own copy of the coded bytes, kept for reuse while capacity suffices.
    unsigned char* data;
    int length;
    int capacity;
    int pos;
    // The next bit to be read is the top bit; bitCount tells how many bits from the top are valid.
    uint32_t bitBuf;
    int bitCount;
    // Set once FillBits meets a marker; from then on it supplies zero bits until ProcessRestart
    // clears the flag.
    bool hitMarker;
    uint16_t quant[4][64]; // zigzag order
    bool quantDefined[4];
    DecodeTable dc[4];
    DecodeTable ac[4];
    int restartInterval;
    int width, height, components;
    DecComponent comp[4];
    int order[4]; // scan order of frame components
    int maxH, maxV;
    int mcusPerRow, mcuRows;
    int dcPred[4];
    int mcusLeft; // until the next restart marker
    int nextRestart;
    int decodedMcuRow; // -1 before the first
    char* comment;
    BlockScratch scratch;
};

namespace {

// Passing the text through "%s" keeps a percent sign in it from being read as a format. Callers
// rely on this not returning and carry on without a check of their own.
[[noreturn]] void Fail(JPEGCDecoder* d, const char* text, int line) {
    SState_Message(d->ctx, "%s", text);
    NLay_Fail(d->ctx, kJPEGCDecodeUnit, line);
}

int GetByte(JPEGCDecoder* d) {
    if (d->pos >= d->length)
        Fail(d, "JPIOC_GetOneByte() returns -1\n", __LINE__);
    return d->data[d->pos++];
}

int Get16(JPEGCDecoder* d) {
    // The high byte is read in its own statement because the operands of | have no fixed order of
    // evaluation.
    const int hi = GetByte(d);
    return hi << 8 | GetByte(d);
}

// Assigns codes in increasing order within a length and doubles the next code when the length
// grows. With two codes of length 2 and one of length 3, the codes are 00, 01 and 100: after 01
// the next code is 2, shifted to 4.
void BuildTable(JPEGCDecoder* d, DecodeTable& t) {
    int total = 0;
    for (int i = 0; i < 16; ++i)
        total += t.counts[i];
    if (total > 256)
        Fail(d, "Bogus DHT counts", __LINE__);
    int code = 0, k = 0;
    std::memset(t.lookahead, 0, sizeof t.lookahead);
    for (int len = 1; len <= 16; ++len) {
        t.valPtr[len] = k;
        t.minCode[len] = code;
        if (t.counts[len - 1] == 0) {
            t.maxCode[len] = -1;
        } else {
            for (int i = 0; i < t.counts[len - 1]; ++i, ++k, ++code) {
                // More codes of a length than the length can hold (T.81 C.2): a bogus table.
                if (code >= (1 << len))
                    Fail(d, "Bogus DHT counts", __LINE__);
                if (len <= 8) {
                    // A short code owns every 8-bit value that begins with it. Code 01 of length 2
                    // has shift 6 and so fills entries 64 to 127.
                    const int shift = 8 - len;
                    for (int f = 0; f < (1 << shift); ++f)
                        t.lookahead[(code << shift) | f] = static_cast<uint16_t>(len << 8 | t.symbols[k]);
                }
            }
            t.maxCode[len] = code - 1;
        }
        code <<= 1;
    }
    t.maxCode[17] = 0x7FFFFFFF;
    t.defined = true;
}

void ReadDht(JPEGCDecoder* d) {
    int left = Get16(d) - 2;
    // One segment may hold several tables, each with 17 bytes of index and counts before its
    // symbols, so 16 bytes or fewer cannot start another.
    while (left > 16) {
        const int index = GetByte(d);
        const int cls = index >> 4, num = index & 15;
        if (cls > 1 || num > 3) {
            SState_Message(d->ctx, "Bogus DHT index %d", index);
            NLay_Fail(d->ctx, kJPEGCDecodeUnit, __LINE__);
        }
        DecodeTable& t = cls == 0 ? d->dc[num] : d->ac[num];
        int total = 0;
        for (int i = 0; i < 16; ++i)
            total += t.counts[i] = static_cast<uint8_t>(GetByte(d));
        // Checked before the symbols are read, since the array holds 256 and the segment must
        // still contain them all.
        if (total > 256 || total > left - 17)
            Fail(d, "Bogus DHT counts", __LINE__);
        for (int i = 0; i < total; ++i)
            t.symbols[i] = static_cast<uint8_t>(GetByte(d));
        BuildTable(d, t);
        left -= 17 + total;
    }
    if (left != 0)
        Fail(d, "Bogus DHT counts", __LINE__);
}

// Reads one or more tables of 64 entries, 8 or 16 bits wide as the high half of the first byte
// says. A later table with the same number replaces the earlier one. A segment that ends inside a
// table leaves the count negative and is rejected after the loop.
void ReadDqt(JPEGCDecoder* d) {
    int left = Get16(d) - 2;
    while (left > 0) {
        const int pq = GetByte(d);
        const int num = pq & 15, wide = pq >> 4;
        if (num > 3 || wide > 1) {
            SState_Message(d->ctx, "Bogus table number %d", num);
            NLay_Fail(d->ctx, kJPEGCDecodeUnit, __LINE__);
        }
        for (int i = 0; i < 64; ++i)
            d->quant[num][i] = static_cast<uint16_t>(wide ? Get16(d) : GetByte(d));
        d->quantDefined[num] = true;
        left -= 1 + (wide ? 128 : 64);
    }
    if (left != 0)
        Fail(d, "Bogus DQT length", __LINE__);
}

void ReadCom(JPEGCDecoder* d) {
    const int len = Get16(d) - 2;
    // The copy below bypasses GetByte, so the range has to be tested here.
    if (len < 0 || d->pos + len > d->length)
        Fail(d, "JPIOC_GetOneByte() returns -1\n", __LINE__);
    // A later comment segment replaces the earlier one.
    SState_Free(d->ctx, d->comment);
    d->comment = static_cast<char*>(SState_Malloc(d->ctx, static_cast<size_t>(len) + 1));
    if (d->comment == nullptr)
        Fail(d, "Error: Can't allocate in GetCom() \n", __LINE__);
    std::memcpy(d->comment, d->data + d->pos, static_cast<size_t>(len));
    d->comment[len] = '\0';
    d->pos += len;
}

// The segment length counts its own two bytes, hence the minimum of 2 and the subtraction.
void Skip(JPEGCDecoder* d) {
    const int len = Get16(d);
    if (len < 2 || d->pos + len - 2 > d->length)
        Fail(d, "JPIOC_GetOneByte() returns -1\n", __LINE__);
    d->pos += len - 2;
}

// Passes over bytes up to the next 0xFF, then over repeated 0xFF fill bytes, and returns the code
// behind them with the position just after it. Running out of data ends in GetByte's error.
int NextMarker(JPEGCDecoder* d) {
    int c = GetByte(d);
    while (c != 0xFF)
        c = GetByte(d);
    while (c == 0xFF)
        c = GetByte(d);
    return c;
}

// Tables and the frame up to SOF0, then SOS.
void ReadHeader(JPEGCDecoder* d) {
    if (d->length < 2 || d->data[0] != 0xFF || d->data[1] != 0xD8)
        Fail(d, "Not a JPEG file\n", __LINE__);
    d->pos = 2;
    bool frame = false;
    // The loop leaves only at SOS or EOI after a frame has been read. Tables may come before or
    // after the frame, because their use is checked when the scan header is read.
    for (;;) {
        const int m = NextMarker(d);
        if (m == 0xC4)
            ReadDht(d);
        else if (m == 0xDB)
            ReadDqt(d);
        else if (m == 0xDD) {
            if (Get16(d) != 4)
                Fail(d, "Bogus length in DRI", __LINE__);
            d->restartInterval = Get16(d);
        } else if (m == 0xFE)
            ReadCom(d);
        else if ((m >= 0xD0 && m <= 0xD7) || m == 0x01)
            SState_Info(d->ctx, "Warning: unexpected marker 0x%02x", m);
        else if (!frame && m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
            // The other SOF types stand for coding processes such as progressive or arithmetic,
            // which the block decoder here does not implement.
            if (m != 0xC0) {
                SState_Message(d->ctx, "Unsupported SOF marker type 0x%02x", m);
                NLay_Fail(d->ctx, kJPEGCDecodeUnit, __LINE__);
            }
            const int len = Get16(d);
            if (GetByte(d) != 8)
                Fail(d, "Unsupported JPEG data precision", __LINE__);
            d->height = Get16(d);
            d->width = Get16(d);
            d->components = GetByte(d);
            if (d->height == 0 || d->width == 0 || d->components == 0)
                Fail(d, "Empty JPEG image (DNL not supported)", __LINE__);
            // The component limit protects comp, which has four entries. Three components need a
            // length of 17.
            if (len != 8 + 3 * d->components || d->components > 4)
                Fail(d, "Bogus SOF length", __LINE__);
            d->maxH = d->maxV = 1;
            for (int i = 0; i < d->components; ++i) {
                DecComponent& c = d->comp[i];
                c.id = GetByte(d);
                const int hv = GetByte(d);
                c.h = hv >> 4;
                c.v = hv & 15;
                c.tq = GetByte(d);
                if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4)
                    Fail(d, "Error: Bogus sampling factors", __LINE__);
                if (c.tq > 3)
                    Fail(d, "Bogus table number", __LINE__);
                if (c.h > d->maxH)
                    d->maxH = c.h;
                if (c.v > d->maxV)
                    d->maxV = c.v;
            }
            frame = true;
        } else if (frame && (m == 0xDA || m == 0xD9)) {
            break;
        } else if (frame) {
            // Once the frame is known, a second SOF or an APPn segment also ends here; before the
            // frame, APPn is skipped.
            SState_Message(d->ctx, "Unexpected marker 0x%02x", m);
            NLay_Fail(d->ctx, kJPEGCDecodeUnit, __LINE__);
        } else if (m == 0xD9 || m == 0xDA) {
            SState_Message(d->ctx, "Unexpected marker 0x%02x", m);
            NLay_Fail(d->ctx, kJPEGCDecodeUnit, __LINE__);
        } else {
            Skip(d);
        }
        if (!frame)
            continue;
        // After the frame, tables may follow until SOS; loop continues.
    }
    // The loop stopped right after a marker code, so the byte before the position tells EOI from
    // SOS. EOI here means a frame without a scan.
    if (d->data[d->pos - 1] == 0xD9)
        Fail(d, "Empty JPEG image (DNL not supported)", __LINE__);

    // SOS
    const int len = Get16(d);
    const int n = GetByte(d);
    if (n < 1 || n > 4 || len != 6 + 2 * n)
        Fail(d, "Bogus SOS length", __LINE__);
    // Everything is decoded from one scan, so it has to carry all frame components.
    if (n != d->components)
        Fail(d, "Too many components for interleaved scan", __LINE__);
    bool sameOrder = true;
    for (int i = 0; i < n; ++i) {
        const int id = GetByte(d);
        const int tables = GetByte(d);
        int found = -1;
        for (int k = 0; k < d->components; ++k)
            if (d->comp[k].id == id)
                found = k;
        if (found < 0)
            Fail(d, "Invalid component number in SOS", __LINE__);
        sameOrder = sameOrder && found == i;
        // Blocks arrive in scan order, while comp and the caller's component numbers follow frame
        // order.
        d->order[i] = found;
        DecComponent& c = d->comp[found];
        c.td = tables >> 4;
        c.ta = tables & 15;
        // The range tests stand first so that the table arrays are not indexed beyond their four
        // entries.
        if (c.td > 3 || c.ta > 3 || !d->dc[c.td].defined || !d->ac[c.ta].defined)
            Fail(d, "Error: Use of undefined Huffman table\n", __LINE__);
        if (!d->quantDefined[c.tq])
            Fail(d, "Bogus table number", __LINE__);
    }
    if (!sameOrder) {
        SState_Info(d->ctx, "  WARNING: JPIOC: GetSos: Frame and Scan\n");
        SState_Info(d->ctx, "    Components are not the same\n");
    }
    GetByte(d); // Ss
    GetByte(d); // Se
    GetByte(d); // Ah Al

    // With one component an MCU is a single block whatever sampling factors the frame gives, so
    // they are set to 1 before the MCU counts are worked out.
    if (d->components == 1)
        d->maxH = d->maxV = d->comp[0].h = d->comp[0].v = 1;
    // Rounded up to whole MCUs: a width of 100 with maxH 2 gives (100 + 15) / 16 = 7 MCUs, and a
    // component with h 2 then has a stride of 112.
    d->mcusPerRow = (d->width + 8 * d->maxH - 1) / (8 * d->maxH);
    d->mcuRows = (d->height + 8 * d->maxV - 1) / (8 * d->maxV);
    int blocks = 0;
    for (int i = 0; i < d->components; ++i) {
        DecComponent& c = d->comp[i];
        blocks += c.h * c.v;
        // JPEGC_DecodeRow enlarges by a whole-number factor, so 2 beside a maximum of 3 cannot be
        // handled.
        if (d->maxH % c.h != 0 || d->maxV % c.v != 0)
            Fail(d, "Error: Bogus sampling factors", __LINE__);
        c.stride = d->mcusPerRow * c.h * 8;
        c.rows = static_cast<unsigned char*>(SState_Malloc(d->ctx, static_cast<size_t>(c.stride) * c.v * 8));
        c.line = static_cast<unsigned char*>(SState_Malloc(d->ctx, static_cast<size_t>(d->width)));
    }
    // T.81 allows at most 10 blocks in an interleaved MCU; the usual 2x2 luminance with two 1x1
    // chroma components takes 6.
    if (blocks > 10)
        Fail(d, "Sampling factors too large for interleaved scan", __LINE__);
    // Starts at the full interval, so no marker is expected before the first MCU.
    d->mcusLeft = d->restartInterval;
}

// Entropy-coded bits: 0xFF00 is a data byte, fill 0xFF are skipped, a marker stops the
// data (EOI is kept for later and zero bits are supplied), APPn segments are skipped.
void FillBits(JPEGCDecoder* d) {
    // Adds whole bytes until at least 25 bits are valid, which covers the longest code or value of
    // 16 bits. Beyond 24 bits another byte would not fit in the 32-bit buffer.
    while (d->bitCount <= 24) {
        int b = 0;
        if (!d->hitMarker) {
            b = GetByte(d);
            if (b == 0xFF) {
                int m = GetByte(d);
                while (m == 0xFF)
                    m = GetByte(d);
                if (m == 0) {
                    b = 0xFF;
                } else if (m >= 0xD0 && m <= 0xD7 && d->restartInterval == 0) {
                    Fail(d, "Corrupt JPEG data: Found Restart Marker but no DRI in the header", __LINE__);
                } else if (m >= 0xE0 && m <= 0xEF) {
                    // The position is already behind the marker code, where Skip expects the
                    // length.
                    Skip(d);
                    continue;
                } else {
                    // Steps back onto the 0xFF in front of the code, so that NextMarker in
                    // ProcessRestart finds it again.
                    d->pos -= 2; // the marker stays for the restart handling or the end
                    d->hitMarker = true;
                    b = 0;
                }
            }
        }
        // Puts the byte right below the valid bits: with 10 valid bits it is shifted by 14 and
        // fills bits 21 to 14.
        d->bitBuf |= static_cast<uint32_t>(b) << (24 - d->bitCount);
        d->bitCount += 8;
    }
}

int GetBits(JPEGCDecoder* d, int n) {
    // Needed because a shift by 32 below would be undefined.
    if (n == 0)
        return 0;
    if (d->bitCount < n)
        FillBits(d);
    const int v = static_cast<int>(d->bitBuf >> (32 - n));
    d->bitBuf <<= n;
    d->bitCount -= n;
    return v;
}

// Codes of up to 8 bits are resolved by one look-up on the top byte. Longer ones are read bit by
// bit from the start, as the look-up consumes nothing when it finds no entry.
int Decode(JPEGCDecoder* d, const DecodeTable& t) {
    if (d->bitCount < 16)
        FillBits(d);
    const uint16_t look = t.lookahead[d->bitBuf >> 24];
    if (look != 0) {
        const int len = look >> 8;
        d->bitBuf <<= len;
        d->bitCount -= len;
        return look & 0xFF;
    }
    int code = GetBits(d, 1);
    int len = 1;
    // A code of the current length is complete as soon as it does not exceed the largest code of
    // that length; lengths without codes are passed over.
    while (len <= 16 && (t.maxCode[len] < 0 || code > t.maxCode[len])) {
        code = (code << 1) | GetBits(d, 1);
        ++len;
    }
    if (len > 16) {
        SState_Info(d->ctx, "Corrupt JPEG data: bad Huffman code");
        SState_Info(d->ctx, " ... Repaired it\n");
        // Symbol 0 means a zero DC difference or end of block, so decoding goes on with a harmless
        // value.
        return 0;
    }
    const int index = t.valPtr[len] + code - t.minCode[len];
    return index >= 0 && index < 256 ? t.symbols[index] : 0;
}

// Turns the extra bits into a signed value: a leading 0 bit marks a negative one. For size 3, 101
// stays 5, and 010 becomes 2 - 8 + 1 = -5.
int Extend(int v, int size) {
    return size == 0 ? 0 : (v < (1 << (size - 1)) ? v - (1 << size) + 1 : v);
}

// Drops the padding bits left in the buffer and requires the next RSTm in the cycle 0 to 7. The
// predictors go back to 0 because each interval is coded independently of the one before.
void ProcessRestart(JPEGCDecoder* d) {
    d->bitBuf = 0;
    d->bitCount = 0;
    d->hitMarker = false;
    const int m = NextMarker(d);
    if (m != 0xD0 + d->nextRestart) {
        SState_Message(d->ctx, "Unexpected marker 0x%02x", m);
        NLay_Fail(d->ctx, kJPEGCDecodeUnit, __LINE__);
    }
    d->nextRestart = (d->nextRestart + 1) & 7;
    std::memset(d->dcPred, 0, sizeof d->dcPred);
    d->mcusLeft = d->restartInterval;
}

// Decodes one block of component ci and writes 8 x 8 samples at out. It must be called in stream
// order, since both the bit position and the DC predictor carry over from the previous block.
void DecodeBlock(JPEGCDecoder* d, int ci, unsigned char* out, int stride) {
    DecComponent& c = d->comp[ci];
    int* coef = d->scratch.coef;
    std::memset(coef, 0, sizeof d->scratch.coef);
    const int s = Decode(d, d->dc[c.td]);
    const int pred = d->dcPred[ci] + Extend(GetBits(d, s & 15), s & 15);
    // The limit keeps the running sum from growing without bound on damaged data.
    d->dcPred[ci] = pred < -65536 ? -65536 : (pred > 65536 ? 65536 : pred);
    coef[0] = d->dcPred[ci];
    for (int k = 1; k < 64;) {
        const int rs = Decode(d, d->ac[c.ta]);
        const int r = rs >> 4, size = rs & 15;
        if (size == 0) {
            // Size 0 with run 15 stands for 16 zero coefficients; with another run it ends the
            // block, and the rest stays zero from the memset.
            if (r != 15)
                break;
            k += 16;
            continue;
        }
        // The high half of the symbol is a run of zeros: 0x23 at k = 1 skips to k = 3 and reads a
        // 3-bit value there.
        k += r;
        // A run past the last coefficient ends the block instead of writing beyond coef.
        if (k > 63)
            break;
        coef[k++] = Extend(GetBits(d, size), size);
    }
    const int* zz = JPIOC_Zigzag();
    int* deq = d->scratch.dequant;
    std::memset(deq, 0, sizeof d->scratch.dequant);
    for (int k = 0; k < 64; ++k) {
        // Damaged data may carry huge values; the transform stays within its range.
        long long v = static_cast<long long>(coef[k]) * d->quant[c.tq][k];
        deq[zz[k]] = static_cast<int>(v < -(1 << 20) ? -(1 << 20) : (v > (1 << 20) ? (1 << 20) : v));
    }
    int tmp[64];
    // The basis is scaled by 2^13 in each pass and the 8 x 8 transform needs a further 1/4, so 28
    // bits must be shifted out: 11 here and 17 in the second pass. That leaves two fraction bits
    // in tmp. A lone DC value of 80 gives 226 here, then 10, and a sample of 138 after the level
    // shift.
    for (int v = 0; v < 8; ++v) // columns: sum over u
        for (int y = 0; y < 8; ++y) {
            long long sum = 0;
            for (int u = 0; u < 8; ++u)
                sum += static_cast<long long>(kBasis[u][y]) * deq[u * 8 + v];
            tmp[y * 8 + v] = static_cast<int>((sum + (1 << 10)) >> 11);
        }
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            long long sum = 0;
            for (int v = 0; v < 8; ++v)
                sum += static_cast<long long>(kBasis[v][x]) * tmp[y * 8 + v];
            int p = static_cast<int>((sum + (1 << 16)) >> 17) + 128;
            // Rounding and quantisation can push a sample outside 0..255, so it is clamped rather
            // than wrapped.
            out[static_cast<size_t>(y) * stride + x] =
                static_cast<unsigned char>(p < 0 ? 0 : (p > 255 ? 255 : p));
        }
}

// Decodes the next MCU row over the previous one in the component buffers. The restart test comes
// before an MCU, so a marker is demanded only when another MCU follows.
void DecodeMcuRow(JPEGCDecoder* d) {
    for (int m = 0; m < d->mcusPerRow; ++m) {
        if (d->restartInterval > 0) {
            if (d->mcusLeft == 0)
                ProcessRestart(d);
            d->mcusLeft--;
        }
        for (int i = 0; i < d->components; ++i) {
            const int ci = d->order[i];
            DecComponent& c = d->comp[ci];
            // An MCU holds v rows of h blocks per component. For h 2, MCU 3 covers block columns 6
            // and 7, which start at samples 48 and 56.
            for (int by = 0; by < c.v; ++by)
                for (int bx = 0; bx < c.h; ++bx)
                    DecodeBlock(d, ci, c.rows + static_cast<size_t>(by) * 8 * c.stride + (m * c.h + bx) * 8,
                                c.stride);
        }
    }
    d->decodedMcuRow++;
}

} // namespace

JPEGCDecoder* JPEGC_CreateDecoder(SState* ctx) {
    JPEGCDecoder* d = static_cast<JPEGCDecoder*>(SState_Calloc(ctx, 1, sizeof(JPEGCDecoder)));
    d->ctx = ctx;
    d->decodedMcuRow = -1;
    return d;
}

// A length below 2, negative ones included, ends in ReadHeader's error.
void JPEGC_DecompressSegInit(JPEGCDecoder* d, const unsigned char* bytes, int length) {
    if (length < 0)
        length = 0;
    if (d->capacity < length) {
        // Allocates twice the need so that somewhat longer data can later reuse the buffer.
        unsigned char* grown =
            static_cast<unsigned char*>(SState_Realloc(d->ctx, d->data, static_cast<size_t>(length) * 2));
        if (grown == nullptr)
            Fail(d, "alloc failed in JPEGC_DecompressSegInit()\n", __LINE__);
        d->data = grown;
        d->capacity = length * 2;
    }
    if (length > 0)
        std::memcpy(d->data, bytes, static_cast<size_t>(length));
    d->length = length;
    d->pos = 0;
    d->bitBuf = 0;
    d->bitCount = 0;
    d->hitMarker = false;
    d->nextRestart = 0;
    // Marks the buffers as empty, so the first row request starts decoding at MCU row 0.
    d->decodedMcuRow = -1;
    std::memset(d->dcPred, 0, sizeof d->dcPred);
    ReadHeader(d);
}

void JPEGC_DecodedSize(const JPEGCDecoder* d, int* width, int* height, int* components) {
    *width = d->width;
    *height = d->height;
    *components = d->components;
}

// The result points to the component's line buffer and holds until the next call for the same
// component or until the decoder is freed.
const unsigned char* JPEGC_DecodeRow(JPEGCDecoder* d, int row, int ci) {
    if (row < 0)
        row = 0;
    if (row >= d->height)
        row = d->height - 1;
    const int mcuHeight = 8 * d->maxV;
    const int mr = row / mcuHeight;
    // Only the current MCU row is kept. Rows inside it can be asked for repeatedly and in any
    // order, but earlier ones are gone.
    if (mr < d->decodedMcuRow) {
        SState_Message(d->ctx, "JPEGC_DecodeRow: row %d already passed\n", row);
        NLay_Fail(d->ctx, kJPEGCDecodeUnit, __LINE__);
    }
    while (d->decodedMcuRow < mr)
        DecodeMcuRow(d);
    DecComponent& c = d->comp[ci];
    // Replication factors. With maxV 2 and v 1, image row 37 lies in MCU row 2 at offset 5 and is
    // taken from component row 2.
    const int fy = d->maxV / c.v, fx = d->maxH / c.h;
    const unsigned char* src = c.rows + static_cast<size_t>((row % mcuHeight) / fy) * c.stride;
    for (int x = 0; x < d->width; ++x)
        c.line[x] = src[x / fx];
    return c.line;
}

JPEGCDecoder* JPEGC_FreeDecoder(JPEGCDecoder* d) {
    if (d == nullptr)
        return nullptr;
    SState* ctx = d->ctx;
    // Goes through all four slots whatever the component count.
    for (int i = 0; i < 4; ++i) {
        SState_Free(ctx, d->comp[i].rows);
        SState_Free(ctx, d->comp[i].line);
    }
    SState_Free(ctx, d->comment);
    SState_Free(ctx, d->data);
    SState_Free(ctx, d);
    return nullptr;
}
