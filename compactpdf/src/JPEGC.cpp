/*
 * Compresses images to baseline JPEG in memory, one row of MCUs per call. JPEGC_CreateEncoder()
 * works out tables and geometry, JPEGC_WriteHeader() comes next, JPEGC_EncodeMCURow() follows for
 * each row from the top, and JPEGC_Finish() hands over the bytes and frees the coder. Each block
 * passes through the transform, quantisation and Huffman coding before the next is read. DC
 * predictors and restart counters live in the coder and carry over from call to call, so rows
 * cannot be skipped or reordered.
 */
#include "compactpdf/src/JPEGC.h"

// Encoder of ITU-T T.81 baseline sequential DCT: level shift, a separable fixed-point
// forward DCT (A.3.3), quantisation by reciprocals in zigzag order and the Huffman
// coding of F.1.2 with the tables of Annex K.

#include "compactpdf/rst/framework/KernelDispatch.h"
#include "compactpdf/rst/jpeg/codec/JPEGCodec.h"
#include "compactpdf/src/JPEGCBasis_internal.h"
#include "compactpdf/src/JPEGCDct_internal.h"
#include "compactpdf/src/JPIOC.h"
#include "compactpdf/src/NLayFail.h"

#include <array>
#include <cstring>

namespace {

using jpegc::kBasis;

constexpr const char* kJPEGCUnit = ".\\src\\JPEGC.cpp";

// Number of bits in the magnitude, which is the size class of the Huffman symbols: 0 gives 0, 1
// gives 1, and -5 gives 3 because 5 is binary 101.
int Category(int value) {
    int a = value < 0 ? -value : value;
    int n = 0;
    while (a != 0) {
        ++n;
        a >>= 1;
    }
    return n;
}

void PutSymbol(JPEGCCoder* c, const JPHuffTable& t, int symbol) {
    // Length 0 marks a symbol the table has no code for. Going on would drop it from the stream
    // and put a decoder out of step, so this is an error exit.
    if (t.length[symbol] == 0) {
        SState_Message(c->ctx, "Error - invalid Huffman table entry\n");
        NLay_Fail(c->ctx, kJPEGCUnit, __LINE__);
    }
    JPIOC_PutBits(c, t.code[symbol], t.length[symbol]);
}

void PutValue(JPEGCCoder* c, int value, int size) {
    if (size == 0)
        return;
    // A negative value is sent as the low bits of value - 1: -5 with size 3 becomes -6, whose low
    // three bits are 010. The bits above those are ones as well, so JPIOC_PutBits() has to use
    // only the low size bits.
    JPIOC_PutBits(c, static_cast<uint32_t>(value < 0 ? value - 1 : value), size);
}

// Codes the 8x8 block at (x0, y0) of a sample buffer with the given stride (T.81 F.1.2).
void CodeBlock(JPEGCCoder* c, int ci, const unsigned char* buf, int stride) {
    const JPEGCComponent& comp = c->comp[ci];
    int samples[64];
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            samples[y * 8 + x] = buf[static_cast<size_t>(y) * stride + x] - 128;
    int coef[64];
    JPEGC_ForwardDct(samples, coef);
    const JPEGCQuant& q = c->quant[comp.quantTable];
    const int* zz = JPIOC_Zigzag();
    int qz[64];
    // Division by multiplication: reciprocal is about 1024 / step, and 512 rounds before the
    // shift. Coefficient 100 with step 16 has reciprocal 64, so (6400 + 512) >> 10 gives 6. The
    // coefficients are in natural order and need zz[k]; the reciprocals are already in zigzag
    // order.
    for (int k = 0; k < 64; ++k)
        qz[k] = (coef[zz[k]] * q.reciprocal[k] + 512) >> 10;

    // The DC value is coded as the difference from the previous block of the same component. The
    // predictor holds the quantised value, the one a decoder can also know.
    const int diff = qz[0] - c->dcPred[ci];
    c->dcPred[ci] = qz[0];
    const int dcSize = Category(diff);
    PutSymbol(c, c->dc[comp.dcTable], dcSize);
    PutValue(c, diff, dcSize);

    const JPHuffTable& ac = c->ac[comp.acTable];
    int run = 0;
    for (int k = 1; k < 64; ++k) {
        if (qz[k] == 0) {
            ++run;
            continue;
        }
        // A symbol has room for at most 15 zeros, so longer runs are cut by 16 first: 35 zeros
        // give two ZRL and a remaining run of 3. This waits for a nonzero coefficient, so trailing
        // zeros never produce a ZRL.
        while (run >= 16) {
            PutSymbol(c, ac, 0xF0); // ZRL
            run -= 16;
        }
        const int size = Category(qz[k]);
        // Run in the high four bits, size in the low four: three zeros before -5 give 3 * 16 + 3 =
        // 0x33.
        PutSymbol(c, ac, run * 16 + size);
        PutValue(c, qz[k], size);
        run = 0;
    }
    // A block whose last coefficient is nonzero is already complete and gets no EOB.
    if (run > 0)
        PutSymbol(c, ac, 0x00); // EOB
}

[[noreturn]] void Fail(SState* ctx, const char* text, int line) {
    SState_Message(ctx, "%s", text);
    NLay_Fail(ctx, kJPEGCUnit, line);
}

} // namespace

// Scales a standard table by quality, clamped to 1 to 100, and leaves it in natural order;
// JPEGC_CreateEncoder() does the zigzag reordering.
void JPEGC_QuantTable(SState* /*ctx*/, int chroma, int quality, unsigned char out[64]) {
    if (quality < 1)
        quality = 1;
    if (quality > 100)
        quality = 100;
    // Quality 25 doubles the steps, 50 keeps them and 75 halves them. At 100 the scale is 0, and
    // the lower clamp below turns every step into 1.
    const double scale = quality < 50 ? 50.0 / quality : (100 - quality) * 0.02;
    // T.81 Tables K.1 and K.2, the JPEG codec's.
    const int32_t* base = rstJPEGStandardQuantTable(chroma ? 1 : 0);
    for (int i = 0; i < 64; ++i) {
        int e = static_cast<int>(scale * base[i] + 0.5);
        if (e <= 1)
            e = 1;
        if (e > 255)
            e = 255;
        out[i] = static_cast<unsigned char>(e);
    }
    // The DC step is capped separately, so low quality coarsens the detail but not the block
    // averages: at quality 10 a base of 16 scales to 80 and is stored as 8.
    if (out[0] > 8)
        out[0] = 8;
}

JPEGCCoder* JPEGC_CreateEncoder(SState* ctx, const JPEGCSetup& s) {
    if (s.restartRows != 0 && s.restartBlocks != 0)
        Fail(ctx, "Only one of the restartR or restartB should be set\n", __LINE__);
    if (s.components < 1 || s.components > 4)
        Fail(ctx, "Too many components for interleaved scan", __LINE__);
    if (s.width < 1 || s.height < 1)
        Fail(ctx, "Empty JPEG image", __LINE__);
    // The zeroed block is also the starting state: DC predictors, restart counters and the tables'
    // defined flags all begin at 0.
    JPEGCCoder* c = static_cast<JPEGCCoder*>(SState_Calloc(ctx, 1, sizeof(JPEGCCoder)));
    c->ctx = ctx;
    c->precision = 8;
    c->width = s.width;
    c->height = s.height;
    c->components = s.components;
    c->out = ByteBuf_Create(ctx, 4096);
    c->comment = SState_StrDup(ctx, s.comment);

    unsigned char defaults[2][64];
    JPEGC_QuantTable(ctx, 0, 50, defaults[0]);
    JPEGC_QuantTable(ctx, 1, 50, defaults[1]);
    const int* zz = JPIOC_Zigzag();
    for (int t = 0; t < s.quantCount && t < 4; ++t) {
        // Without caller tables, table 0 gets the luminance default and the others the chrominance
        // one, both at quality 50.
        const unsigned char* natural = s.quantTables != nullptr ? s.quantTables[t] : defaults[t < 2 ? t : 1];
        c->quant[t].defined = 1;
        for (int k = 0; k < 64; ++k) {
            // A zero step is raised to 1, since the reciprocal below divides by it.
            const int e = natural[zz[k]] == 0 ? 1 : natural[zz[k]];
            c->quant[t].table[k] = static_cast<uint16_t>(e);
            // Rounded to nearest: step 3 gives 1025 / 3 = 341, and step 1 gives 1024, which leaves
            // coefficients unchanged.
            c->quant[t].reciprocal[k] = static_cast<uint16_t>((1024 + e / 2) / e);
        }
    }

    c->maxH = 1;
    c->maxV = 1;
    for (int i = 0; i < s.components; ++i) {
        if (s.h[i] < 1 || s.h[i] > 4 || s.v[i] < 1 || s.v[i] > 4)
            Fail(ctx, "Error: Bogus sampling factors", __LINE__);
        if (s.quantSel[i] < 0 || s.quantSel[i] > 3 || s.huffSel[i] < 0 || s.huffSel[i] > 3)
            Fail(ctx, "Error: Bogus table number", __LINE__);
        if (s.h[i] > c->maxH)
            c->maxH = s.h[i];
        if (s.v[i] > c->maxV)
            c->maxV = s.v[i];
    }
    // A scan of one component has one block per MCU whatever its sampling factors, so they are
    // replaced by 1 here and in the loop below.
    if (s.components == 1) {
        c->maxH = 1;
        c->maxV = 1;
    }
    c->mcuBlockCount = 0;
    for (int i = 0; i < s.components; ++i) {
        JPEGCComponent& k = c->comp[i];
        k.id = i + 1;
        k.index = i;
        k.h = s.components == 1 ? 1 : s.h[i];
        k.v = s.components == 1 ? 1 : s.v[i];
        k.quantTable = s.quantSel[i];
        k.dcTable = s.huffSel[i];
        k.acTable = s.huffSel[i];
        // Sizes round up, first to the component's samples and then to whole MCUs. Width 101 with
        // maxH 2 gives a component of h 1 51 samples, padded to 56, and one of h 2 101 samples,
        // padded to 112; both cover 7 MCUs.
        k.width = (s.width * k.h + c->maxH - 1) / c->maxH;
        k.height = (s.height * k.v + c->maxV - 1) / c->maxV;
        k.blocksAcross = k.h;
        k.blocksDown = k.v;
        k.blocksInMcu = k.h * k.v;
        k.paddedWidth = ((k.width + 8 * k.h - 1) / (8 * k.h)) * 8 * k.h;
        k.paddedHeight = ((k.height + 8 * k.v - 1) / (8 * k.v)) * 8 * k.v;
        // Ten blocks is the baseline limit for an interleaved MCU. The test precedes the loop that
        // fills mcuBlocks, so the list cannot grow past ten.
        if (c->mcuBlockCount + k.blocksInMcu > 10)
            Fail(ctx, "Sampling factors too large for interleaved scan", __LINE__);
        for (int b = 0; b < k.blocksInMcu; ++b)
            c->mcuBlocks[c->mcuBlockCount++] = i;
        const int n = k.dcTable;
        if (!c->dc[n].defined && n < 2)
            JPHuffC_StandardTable(0, n, &c->dc[n]);
        if (!c->ac[n].defined && n < 2)
            JPHuffC_StandardTable(1, n, &c->ac[n]);
    }
    c->mcuWidth = 8 * c->maxH;
    c->mcusPerRow = (s.width + c->mcuWidth - 1) / c->mcuWidth;
    c->mcuRows = (s.height + 8 * c->maxV - 1) / (8 * c->maxV);
    // The interval is counted in MCUs: 2 restart rows of 7 MCUs give 14, while restartBlocks is
    // taken as the count itself.
    c->restartInterval = s.restartRows > 0 ? s.restartRows * c->mcusPerRow : s.restartBlocks;
    // The restart interval segment stores the value in 16 bits.
    if (c->restartInterval > 65535)
        Fail(ctx, "Bogus restart interval", __LINE__);
    return c;
}

// Belongs before the first MCU row, as a decoder needs the tables and frame data ahead of the
// coded blocks.
void JPEGC_WriteHeader(JPEGCCoder* c) {
    JPIOC_PutHeaders(c);
}

// Each buffers[ci] points to the first sample of this MCU row in its component, with 8 * v lines
// readable. The row number is unused: position in the image follows from the order of calls.
void JPEGC_EncodeMCURow(JPEGCCoder* c, int paddedWidth, int /*mcuRow*/, unsigned char* const* buffers) {
    // With a first component of h 2 the others are read at half the stride, 112 becoming 56;
    // otherwise all share paddedWidth.
    const int chromaStride = c->comp[0].h == 2 ? paddedWidth / 2 : paddedWidth;
    for (int m = 0; m < c->mcusPerRow; ++m) {
        // Tested before an MCU is coded, so no restart marker follows the last one. The count
        // survives between calls, which lets an interval span rows.
        if (c->restartInterval > 0 && c->mcusSinceRestart == c->restartInterval) {
            JPIOC_FlushBits(c);
            JPIOC_PutMarker(c, 0xD0 + c->nextRestart);
            c->nextRestart = (c->nextRestart + 1) & 7;
            c->mcusSinceRestart = 0;
            // A decoder resets its predictors at a restart marker, so the encoder must too, or
            // every later DC value would be off.
            std::memset(c->dcPred, 0, sizeof c->dcPred);
        }
        for (int ci = 0; ci < c->components; ++ci) {
            const JPEGCComponent& k = c->comp[ci];
            const int stride = ci == 0 ? paddedWidth : chromaStride;
            for (int by = 0; by < k.v; ++by)
                for (int bx = 0; bx < k.h; ++bx)
                    CodeBlock(c, ci, buffers[ci] + static_cast<size_t>(by) * 8 * stride + (m * k.h + bx) * 8,
                              stride);
        }
        c->mcusSinceRestart++;
    }
}

ByteBuf* JPEGC_Finish(JPEGCCoder* c) {
    JPIOC_FlushBits(c);
    JPIOC_PutMarker(c, 0xD9); // EOI
    ByteBuf* out = c->out;
    // Detaching the buffer keeps JPEGC_Free() from releasing it. The caller owns the returned
    // buffer, and the coder pointer is dead afterwards.
    c->out = nullptr;
    JPEGC_Free(c);
    return out;
}

// Also the way to drop an encoding before JPEGC_Finish(), output included. The null result lets a
// caller clear its pointer in the same statement.
JPEGCCoder* JPEGC_Free(JPEGCCoder* c) {
    if (c == nullptr)
        return nullptr;
    SState* ctx = c->ctx;
    ByteBuf_Free(c->out);
    SState_Free(ctx, c->comment);
    SState_Free(ctx, c);
    return nullptr;
}

// The straightforward form of the transform: columns into tmp, then rows into out. Each pass adds
// half of its divisor before shifting. The input is fully read before out is written, so both may
// be the same array.
void JPEGC_ForwardDctPlain(const int in[64], int out[64]) {
    int tmp[64];
    for (int x = 0; x < 8; ++x) { // columns
        for (int u = 0; u < 8; ++u) {
            int sum = 0;
            for (int y = 0; y < 8; ++y)
                sum += kBasis[u][y] * in[y * 8 + x];
            tmp[u * 8 + x] = (sum + (1 << 10)) >> 11;
        }
    }
    for (int u = 0; u < 8; ++u) { // rows
        for (int v = 0; v < 8; ++v) {
            long long sum = 0;
            for (int x = 0; x < 8; ++x)
                sum += static_cast<long long>(kBasis[v][x]) * tmp[u * 8 + x];
            out[u * 8 + v] = static_cast<int>((sum + (1 << 16)) >> 17);
        }
    }
}

namespace {

// The basis transposed: kBasisT[x][v] = kBasis[v][x].
constexpr std::array<std::array<int, 8>, 8> DctBasisTransposed() {
    std::array<std::array<int, 8>, 8> t{};
    for (int v = 0; v < 8; ++v)
        for (int x = 0; x < 8; ++x)
            t[x][v] = kBasis[v][x];
    return t;
}
// Stored by sample first, so the eight factors that one tmp value needs in the row pass lie next
// to each other.
constexpr auto kBasisT = DctBasisTransposed();

// The bounds below assume samples from -128 to 127, as the level shift in CodeBlock() delivers;
// wider input could overflow the 32-bit row sums that JPEGC_ForwardDctPlain() keeps in 64 bits.
RST_KERNEL_CLONES void ForwardDctLanes(const int in[64], int out[64]) {
    // The plain passes with eight lanes a step (32-bit multiplies: AVX2 where the processor has it). 32 bits
    // hold the row pass exactly: the basis is at most 8192, so |column sums| <= 8 x 128 x 8192 = 2^23, |tmp|
    // <= 2^12 + 1 and |row sums| < 2^29.
    int tmp[64];
    for (int u = 0; u < 8; ++u) {
        int sum[8] = {};
        // Samples are the outer loop and columns the inner one, so eight independent sums advance
        // together. Integer addition gives the same totals in either order.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                sum[x] += kBasis[u][y] * in[y * 8 + x];
        for (int x = 0; x < 8; ++x)
            tmp[u * 8 + x] = (sum[x] + (1 << 10)) >> 11;
    }
    for (int u = 0; u < 8; ++u) {
        int sum[8] = {};
        for (int x = 0; x < 8; ++x)
            for (int v = 0; v < 8; ++v)
                sum[v] += tmp[u * 8 + x] * kBasisT[x][v];
        // Rounding and shift must stay those of the plain version for the results to match bit for
        // bit.
        for (int v = 0; v < 8; ++v)
            out[u * 8 + v] = (sum[v] + (1 << 16)) >> 17;
    }
}

} // namespace

// The clones are reached through this plain function: a function that becomes multiversioned after a
// call to it (the block coder above) is refused by clang.
void JPEGC_ForwardDct(const int in[64], int out[64]) {
    ForwardDctLanes(in, out);
}
