#include "compactpdf/src/MltP.h"
#include "compactpdf/src/MltP_Reduce.h"

// Coding of the output: the background is the enhanced page with every pixel under a
// layer taken out (a hole), reduced by BgdScl with means over the pixels that are not
// holes, holes that remain filled from their 8x8 block or the block before, and coded
// as baseline JPEG one row of MCUs at a time. Each layer's mask is coded with T.6 and
// the layer gets its final colour (sRGB, or grey when nearly neutral).

#include "compactpdf/src/FaxWrite.h"
#include "compactpdf/src/JPEGC.h"
#include "compactpdf/src/NLayFail.h"
#include "compactpdf/src/SPBuf.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr const char* kMltPCodeUnit = ".\\src\\MltP.cpp";

// Reciprocals for means: entry k - 1 = 65536 / k; a mean of k values is sum x entry >> 16.
// The truncated reciprocal makes the mean of k values of 1 come out as 0 whenever k is not a
// power of two (nine 1s: 9 x 7281 >> 16 = 0), and 0 is the hole marker: the darkest areas of
// the page (enhanced value 1) would turn into holes and be filled with the white or the
// neighbouring colour. A mean of non-zero values is therefore at least 1; every other mean
// keeps its value.
struct Reciprocals {
    uint32_t value[257];
    Reciprocals() {
        value[0] = 0;
        for (int k = 1; k <= 256; ++k)
            value[k] = 65536u / static_cast<uint32_t>(k);
    }
    /// Mean of count (1 to 256) non-zero values summing to sum: never 0.
    int Mean(uint32_t sum, int count) const {
        const int mean = static_cast<int>((sum * value[count]) >> 16);
        return mean == 0 ? 1 : mean;
    }
};
const Reciprocals kReciprocals;

// White-level tone map: null when the white level is above 254.
bool BuildToneMap(int white, unsigned char map[256]) {
    if (white > 254)
        return false;
    if (white < 1)
        white = 1;
    for (int i = 0; i < 256; ++i) {
        double v = std::floor(255.0 * i / white + 0.5);
        map[i] = static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
    return true;
}

// Fills the holes of one 8x8 block from its other values or the carried fill value.
void FillBlock(unsigned char* block, int stride, int& fill) {
    uint32_t sum = 0;
    int count = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const int v = block[static_cast<size_t>(y) * stride + x];
            if (v != 0) {
                sum += static_cast<uint32_t>(v);
                ++count;
            }
        }
    if (count > 0)
        fill = kReciprocals.Mean(sum, count);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            unsigned char& v = block[static_cast<size_t>(y) * stride + x];
            if (v == 0)
                v = static_cast<unsigned char>(fill);
        }
}

// Debug level 2: the page with holes (0) as the background coder sees it.
void DumpHoles(const MltPBackground& bg, int comps) {
    MltPRun* run = bg.run;
    if (run->dumpBase == nullptr)
        return;
    SPBuf* b = SPBuf_OpenOut(run->ctx, 1, run->dumpBase, "_bgd", 1, 64, comps == 3 ? "YCbCr" : "grayLinear",
                             nullptr, 8, run->width, run->height);
    if (b == nullptr)
        return;
    for (int y = 0; y < run->height; ++y)
        for (int c = 0; c < comps; ++c) {
            unsigned char* row = SPBuf_DstScanUCh(b, y, c);
            for (int x = 0; x < run->width; ++x)
                row[x] = static_cast<unsigned char>(MltP_PageSample(bg, c, x, y));
        }
    SPBuf_Close(b);
}

int CompressBackground(MltPRun* run, VKMPlane* plane) {
    SState* ctx = run->ctx;
    const NLayParams& p = *run->params;
    MltPBackground bg{};
    bg.run = run;
    bg.mask = plane->data;
    bg.maskLine = static_cast<size_t>(run->width + 7) / 8;
    unsigned char tone[256];
    const int white = run->input->planes->secondValues[0];
    bg.tone = BuildToneMap(white, tone) ? tone : nullptr;
    bg.S = p.BgdScl;
    bg.K = run->gray ? 1 : p.BgdCss;
    // The background has the page's size divided by the scale; a page narrower or lower than the scale
    // keeps one sample a side (the samples past the page take its last column or row), so that no page
    // is too small for a background.
    const int W = std::max(1, run->width / bg.S);
    const int H = std::max(1, run->height / bg.S);
    const int comps = run->gray ? 1 : 3;
    if (W < 1 || H < 1) {
        SState_Message(ctx, "  MltP_CompressBackgroundPlane: page %dx%d smaller than the scale %d\n",
                       run->width, run->height, bg.S);
        NLay_Fail(ctx, kMltPCodeUnit, __LINE__);
    }
    const int padded = (W + 8 * bg.K - 1) / (8 * bg.K) * 8 * bg.K;

    unsigned char quant[2][64];
    JPEGC_QuantTable(ctx, 0, p.JPQuality, quant[0]);
    JPEGC_QuantTable(ctx, 0, p.JPQuality, quant[1]);
    JPEGCSetup setup;
    setup.quantCount = 2;
    setup.quantTables = quant;
    setup.width = W;
    setup.height = H;
    setup.components = comps;
    setup.h[0] = setup.v[0] = bg.K;
    setup.comment = run->gray ? "grayLinear" : "YCbCr";
    JPEGCCoder* coder = JPEGC_CreateEncoder(ctx, setup);
    JPEGC_WriteHeader(coder);

    const int rows0 = 8 * bg.K;
    unsigned char* bufs[3] = {nullptr, nullptr, nullptr};
    int strides[3];
    int rows[3];
    size_t scratchBytes = 0;
    for (int c = 0; c < comps; ++c) {
        strides[c] = c == 0 ? padded : padded / bg.K;
        rows[c] = c == 0 ? rows0 : 8;
        bufs[c] = static_cast<unsigned char*>(SState_Malloc(ctx, static_cast<size_t>(strides[c]) * rows[c]));
        scratchBytes = std::max(scratchBytes, MltP_ReduceScratchBytes(bg, c, strides[c]));
    }
    void* scratch = SState_Malloc(ctx, scratchBytes);
    for (int mr = 0; mr < coder->mcuRows; ++mr) {
        for (int c = 0; c < comps; ++c) {
            MltP_Reduce(bg, c, mr, bufs[c], strides[c], rows[c], scratch);
            int fill = c == 0 ? 255 : 128;
            for (int m = 0; m < coder->mcusPerRow; ++m) {
                const int per = c == 0 ? bg.K : 1;
                for (int by = 0; by < per; ++by)
                    for (int bx = 0; bx < per; ++bx)
                        FillBlock(bufs[c] + static_cast<size_t>(by) * 8 * strides[c] + (m * per + bx) * 8,
                                  strides[c], fill);
            }
        }
        JPEGC_EncodeMCURow(coder, padded, mr, bufs);
    }
    for (int c = 0; c < comps; ++c)
        SState_Free(ctx, bufs[c]);
    SState_Free(ctx, scratch);
    ByteBuf* bytes = JPEGC_Finish(coder);
    DumpHoles(bg, comps);

    SState_Free(ctx, plane->data);
    plane->kind = 1;
    plane->data = bytes->data;
    plane->length = bytes->used;
    bytes->data = nullptr;
    ByteBuf_Free(bytes);
    plane->values[0] = plane->values[1] = plane->values[2] = 255;
    plane->photometry = 23;
    VKMPlaneFormat* f = plane->format;
    std::memset(f->bits, 0, sizeof f->bits);
    std::memset(f->lineBytes, 0, sizeof f->lineBytes);
    f->samples = comps;
    f->bits[0] = 8;
    f->width = W;
    f->height = H;
    f->compression = 1;
    f->photometry = run->gray ? 22 : 23;
    f->interleave = 3;
    return 1;
}

int Clamp255(double v) {
    const int i = static_cast<int>(v); // toward zero
    return i < 0 ? 0 : (i > 255 ? 255 : i);
}

void LayerColour(MltPRun* run, VKMPlane* plane, const unsigned char* tone) {
    const int y = tone != nullptr ? tone[plane->values[0] & 0xFF] : plane->values[0];
    const int cb = plane->values[1] - 128, cr = plane->values[2] - 128;
    if (y != 255 && cb * cb + cr * cr >= run->params->GrayDelta) {
        plane->values[0] = Clamp255(y + 1.402 * cr + 0.5);
        plane->values[1] = Clamp255(y - 0.344136 * cb - 0.714136 * cr + 0.5);
        plane->values[2] = Clamp255(y + 1.772 * cb + 0.5);
        plane->photometry = 111;
    } else {
        plane->values[0] = y;
        plane->values[1] = 0;
        plane->values[2] = 0;
        plane->photometry = 22;
    }
    plane->spare = nullptr;
}

int CompressLayers(MltPRun* run, VKMImage* output) {
    SState* ctx = run->ctx;
    for (VKMPlane* plane = output->planes->next; plane != nullptr; plane = plane->next) {
        FaxWriter* fax = FaxWOpen(ctx, plane->width, plane->height, (plane->width + 7) / 8, 4);
        FaxComp(fax, plane->data, plane->height);
        plane->data = static_cast<unsigned char*>(SState_Free(ctx, plane->data));
        unsigned char* bytes = nullptr;
        int count = 0;
        FaxCompFinish(fax, &bytes, &count);
        plane->data = bytes;
        plane->length = count;
        FaxWClose(fax);
        if (count == 0)
            return 0;
        plane->format->lineBytes[0] = 0;
        plane->format->compression = 3;
        plane->format->interleave = 3;
    }
    return 1;
}

} // namespace

int MltP_PageSample(const MltPBackground& bg, int c, int x, int y) {
    MltPRun* run = bg.run;
    if (x >= run->width)
        x = run->width - 1;
    if (y >= run->height)
        y = run->height - 1;
    if ((bg.mask[static_cast<size_t>(y) * bg.maskLine + (x >> 3)] >> (7 - (x & 7))) & 1)
        return 0;
    const int v = MltP_EnhRow(run, c, y)[x];
    if (bg.tone == nullptr)
        return v;
    const int lum = bg.tone[MltP_EnhRow(run, 0, y)[x]];
    if (c == 0)
        return lum == 0 ? 1 : lum;
    return lum == 255 ? 128 : v;
}

void MltP_ReducePlain(const MltPBackground& bg, int c, int mr, unsigned char* buf, int stride, int rows) {
    const int n = c == 0 ? bg.S : bg.S * bg.K;
    const int y0 = mr * rows;
    for (int sy = 0; sy < rows; ++sy) {
        for (int sx = 0; sx < stride; ++sx) {
            uint32_t sum = 0;
            int count = 0;
            for (int i = 0; i < n; ++i) {
                for (int j = 0; j < n; ++j) {
                    const int v = MltP_PageSample(bg, c, sx * n + j, (y0 + sy) * n + i);
                    if (v != 0) {
                        sum += static_cast<uint32_t>(v);
                        ++count;
                    }
                }
            }
            buf[static_cast<size_t>(sy) * stride + sx] =
                static_cast<unsigned char>(count == 0 ? 0 : kReciprocals.Mean(sum, count));
        }
    }
}

namespace {

// Columns the row kernel works on: the page width, or the reduced row's reach if wider.
size_t ReduceColumns(const MltPBackground& bg, int c, int stride) {
    const int n = c == 0 ? bg.S : bg.S * bg.K;
    return std::max(static_cast<size_t>(bg.run->width), static_cast<size_t>(stride) * n);
}

// How a row kernel maps the enhanced samples of one component, chosen once per call: luma through the
// tone map with 0 raised to 1 (a hole is 0), chroma kept unless the tone map makes the pixel's luma
// white. The tone map rises with its index, so "white" is every luma from the first that maps to 255:
// a compare, where the map's own lookup would go a byte at a time.
struct SampleMap {
    bool tone;
    unsigned char luma[256]; // tone[v], 1 where tone[v] is 0
    int whiteFrom;           // chroma: lumas from here up turn neutral (256: none)
    bool chromaByTable;      // a tone map that does not rise: chroma looks the table up
};

SampleMap MakeSampleMap(const MltPBackground& bg, int c) {
    SampleMap map{};
    map.tone = bg.tone != nullptr;
    map.whiteFrom = 256;
    if (!map.tone)
        return map;
    if (c == 0) {
        for (int v = 0; v < 256; ++v)
            map.luma[v] = bg.tone[v] == 0 ? 1 : bg.tone[v];
        return map;
    }
    for (int v = 0; v < 256 && map.whiteFrom == 256; ++v)
        if (bg.tone[v] == 255)
            map.whiteFrom = v;
    for (int v = 1; v < 256; ++v)
        if (bg.tone[v] < bg.tone[v - 1])
            map.chromaByTable = true;
    return map;
}

// For each mask byte, the eight pixels it covers as bytes to keep (0xFF) or to clear (0x00, a hole),
// in the order of the pixels in memory: the most significant bit is the leftmost pixel.
struct HoleMasks {
    uint64_t keep[256];
    HoleMasks() {
        // Built as bytes, so that the word holds them in memory order whatever the byte order.
        for (int bits = 0; bits < 256; ++bits) {
            unsigned char bytes[8];
            for (int i = 0; i < 8; ++i)
                bytes[i] = ((bits >> (7 - i)) & 1) != 0 ? 0x00 : 0xFF;
            std::memcpy(&keep[bits], bytes, 8);
        }
    }
};
const HoleMasks kHoleMasks;

// The samples of page row y of component c after tone mapping and holes (0 marks a hole).
void SampleRow(const MltPBackground& bg, const SampleMap& map, int c, int y, unsigned char* __restrict out) {
    MltPRun* run = bg.run;
    const int w = run->width;
    const unsigned char* __restrict e = MltP_EnhRow(run, c, y);
    if (!map.tone || (c != 0 && !map.chromaByTable && map.whiteFrom > 255)) {
        std::memcpy(out, e, static_cast<size_t>(w));
    } else {
        const unsigned char* __restrict e0 = MltP_EnhRow(run, 0, y);
        if (c == 0) {
            for (int x = 0; x < w; ++x)
                out[x] = map.luma[e0[x]];
        } else if (map.chromaByTable) {
            for (int x = 0; x < w; ++x)
                out[x] = bg.tone[e0[x]] == 255 ? 128 : e[x];
        } else {
            // Both samples read for every pixel, so that the select needs no branch.
            const unsigned char from = static_cast<unsigned char>(map.whiteFrom);
            for (int x = 0; x < w; ++x) {
                const unsigned char lum = e0[x], own = e[x];
                out[x] = lum >= from ? 128 : own;
            }
        }
    }
    // Holes, a mask byte (eight pixels) at a time, with the byte's eight keep-or-clear bytes.
    const unsigned char* m = bg.mask + static_cast<size_t>(y) * bg.maskLine;
    const int full = w / 8;
    for (int i = 0; i < full; ++i) {
        unsigned char* o = out + static_cast<size_t>(i) * 8;
        uint64_t eight;
        std::memcpy(&eight, o, 8);
        eight &= kHoleMasks.keep[m[i]];
        std::memcpy(o, &eight, 8);
    }
    for (int x = full * 8; x < w; ++x)
        if ((m[x >> 3] >> (7 - (x & 7))) & 1)
            out[x] = 0;
}

// Reduced samples of one row: the means of n-wide groups of column sums (sums of at most 8 rows of 255,
// counts of at most 8 x 8); N is n where it is a constant of the build, 0 where n is taken at run time.
template <int N>
void BoxMeans(const uint16_t* __restrict sums, const uint16_t* __restrict counts, int n, int stride,
              unsigned char* __restrict out) {
    const int width = N != 0 ? N : n;
    for (int sx = 0; sx < stride; ++sx) {
        const uint16_t* s = sums + static_cast<size_t>(sx) * width;
        const uint16_t* k = counts + static_cast<size_t>(sx) * width;
        uint32_t sum = 0;
        int count = 0;
        for (int j = 0; j < width; ++j) {
            sum += s[j];
            count += k[j];
        }
        out[sx] = static_cast<unsigned char>(count == 0 ? 0 : kReciprocals.Mean(sum, count));
    }
}

} // namespace

size_t MltP_ReduceScratchBytes(const MltPBackground& bg, int c, int stride) {
    // Column sums and counts (16 bits: at most 8 rows of 255) and one row of samples.
    return ReduceColumns(bg, c, stride) * (2 * sizeof(uint16_t) + 1);
}

void MltP_Reduce(const MltPBackground& bg, int c, int mr, unsigned char* buf, int stride, int rows,
                 void* scratch) {
    MltPRun* run = bg.run;
    const int n = c == 0 ? bg.S : bg.S * bg.K;
    const size_t columns = ReduceColumns(bg, c, stride);
    const size_t w = static_cast<size_t>(run->width);
    uint16_t* __restrict sums = static_cast<uint16_t*>(scratch);
    uint16_t* __restrict counts = sums + columns;
    unsigned char* __restrict samples = reinterpret_cast<unsigned char*>(counts + columns);
    const SampleMap map = MakeSampleMap(bg, c);
    const int y0 = mr * rows;
    for (int sy = 0; sy < rows; ++sy) {
        for (int i = 0; i < n; ++i) {
            const int y = std::min((y0 + sy) * n + i, run->height - 1);
            SampleRow(bg, map, c, y, samples);
            if (i == 0) {
                for (size_t x = 0; x < w; ++x) {
                    sums[x] = samples[x];
                    counts[x] = samples[x] != 0;
                }
            } else {
                for (size_t x = 0; x < w; ++x) {
                    sums[x] = static_cast<uint16_t>(sums[x] + samples[x]);
                    counts[x] = static_cast<uint16_t>(counts[x] + (samples[x] != 0));
                }
            }
        }
        // Columns past the page repeat the last one.
        for (size_t x = w; x < columns; ++x) {
            sums[x] = sums[w - 1];
            counts[x] = counts[w - 1];
        }
        unsigned char* out = buf + static_cast<size_t>(sy) * stride;
        switch (n) {
        case 2:
            BoxMeans<2>(sums, counts, n, stride, out);
            break;
        case 3:
            BoxMeans<3>(sums, counts, n, stride, out);
            break;
        case 4:
            BoxMeans<4>(sums, counts, n, stride, out);
            break;
        case 6:
            BoxMeans<6>(sums, counts, n, stride, out);
            break;
        case 8:
            BoxMeans<8>(sums, counts, n, stride, out);
            break;
        default:
            BoxMeans<0>(sums, counts, n, stride, out);
            break;
        }
    }
}

int MltP_CodePlanes(MltPRun* run, VKMImage* output) {
    unsigned char tone[256];
    const bool mapped = BuildToneMap(run->input->planes->secondValues[0], tone);
    if (!CompressBackground(run, output->planes))
        return 0;
    MltP_LogTime(run, "MltP_CompressBackgroundPlane", true);
    for (VKMPlane* plane = output->planes->next; plane != nullptr; plane = plane->next)
        LayerColour(run, plane, mapped ? tone : nullptr);
    const int result = CompressLayers(run, output);
    MltP_LogTime(run, "MltP_CompressBinaryNLayerPlanes", true);
    return result;
}
