// Reduced-size decoding: scale 2, 4 or 8 by inverse transforms that produce fewer samples per block
// (4 x 4, 2 x 2 and 1 x 1 outputs of the 8 x 8 DCT of ITU-T T.81 A.3.3), with the chroma planes brought to
// the luminance layout by row averages and sample doubling.

#include "compactpdf/rst/jpeg/codec/JPEGCodec.h"

#include <cstring>
#include <initializer_list>

namespace {

// Divides by 2^bits rounding to nearest, with halves going up: descale(6, 2) is (6 + 2) >> 2 = 2,
// and descale(-6, 2) is -4 >> 2 = -1. bits must be at least 1, or the rounding term would shift by
// a negative count.
inline int32_t descale(int64_t v, int bits) {
    return static_cast<int32_t>((v + (int64_t{1} << (bits - 1))) >> bits);
}

// True when component 0 has divisors of 1 and both chroma components share the divisors h1 across
// and v1 down. Chroma planes that differ from each other match no pattern.
bool pattern(const JPEGCodecContext* c, int h1, int v1) {
    return c->divisors[0] == 1 && c->divisors[3] == 1 && c->divisors[1] == h1 && c->divisors[2] == h1 &&
           c->divisors[4] == v1 && c->divisors[5] == v1;
}

/// Stores the top-left n x n samples of a block.
void store_reduced(JPEGCodecContext* c, const int32_t* block, uint8_t* dst, int stride, int n) {
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const int32_t v = block[y * 8 + x];
            // The table is indexed by the signed value itself, so c->clamp has to point far enough
            // into its storage for indices down to -511. Values outside -511..767 skip the table
            // and saturate directly.
            dst[y * stride + x] =
                static_cast<uint8_t>(v >= -511 && v <= 767 ? c->clamp[v] : (v < 0 ? 0 : 255));
        }
    }
}

/// Brings a chroma plane of the band to the luminance layout: groups of V' rows averaged, then (H' = 2)
/// every sample twice across.
void resample(JPEGCodecContext* c, int comp, int rowsOut, int colsOut) {
    JPEGPlane& p = c->planes[comp];
    const int hp = c->reduced_h[comp];
    const int vp = c->reduced_v[comp];
    // Until the widening below, rows lie p.stride / hp apart, the same spacing
    // rstJPEGDecodeReducedBand stored them with.
    const int stride = p.stride / hp;
    const int shift = vp == 2 ? 1 : (vp == 4 ? 2 : 0);
    if (vp > 1) {
        // Averaging in place works from the top down because row r is built from rows r * vp
        // onward, which no earlier output row has overwritten. The mean is truncated: samples 10
        // and 11 give 21 >> 1 = 10.
        for (int r = 0; r < rowsOut; ++r) {
            for (int x = 0; x < colsOut / hp; ++x) {
                int sum = 0;
                for (int j = 0; j < vp; ++j) {
                    sum += p.start[(r * vp + j) * stride + x];
                }
                p.start[r * stride + x] = static_cast<uint8_t>(sum >> shift);
            }
        }
    }
    if (hp > 1) {
        // Widening moves each row to a later address, so it must run from the last row up and from
        // right to left; the other direction would overwrite samples not yet read. With a narrow
        // stride of 4 and hp = 2, row 1 moves from offsets 4..7 to 8..15.
        for (int r = rowsOut - 1; r >= 0; --r) {
            const uint8_t* src = p.start + r * stride;
            uint8_t* dst = p.start + r * p.stride;
            for (int x = colsOut - 1; x >= 0; --x) {
                dst[x] = src[x / hp];
            }
        }
    }
}

} // namespace

// Gives the 4 x 4 block whose samples stand for the means of neighbouring pairs of the full
// transform, columns first and then rows. The column pass keeps a factor of 4 for precision and
// the row pass divides by 32, which together make the transform's 1/8: a lone DC of 80 becomes
// 320, then 10 everywhere.
void rstJPEGInverseDCT4x4(int32_t* block) {
    int64_t ws[4 * 8];
    for (int col = 0; col < 8; ++col) {
        // The fourth frequency cancels within each averaged pair, so column 4 is skipped here and
        // row 4 is not read either. ws keeps no value for this column, and the row pass must not
        // read w[4].
        if (col == 4) {
            continue;
        }
        const int64_t x0 = block[col], x1 = block[8 + col], x2 = block[16 + col], x3 = block[24 + col];
        const int64_t x5 = block[40 + col], x6 = block[48 + col], x7 = block[56 + col];
        if (x1 == 0 && x2 == 0 && x3 == 0 && x5 == 0 && x6 == 0 && x7 == 0) {
            for (int r = 0; r < 4; ++r) {
                // Equals the general path for a column with only its first term, since 16384 /
                // 2^12 = 4.
                ws[r * 8 + col] = x0 * 4;
            }
            continue;
        }
        const int64_t tmp0 = 7373 * x3 + 20995 * x1 - 4926 * x5 - 4176 * x7;
        const int64_t tmp2 = 11893 * x5 + 8697 * x1 - 1730 * x7 - 17799 * x3;
        const int64_t even = 15137 * x2 - 6270 * x6;
        const int64_t tmp10 = x0 * 16384 + even, tmp12 = x0 * 16384 - even;
        ws[0 * 8 + col] = descale(tmp10 + tmp0, 12);
        ws[1 * 8 + col] = descale(tmp12 + tmp2, 12);
        ws[2 * 8 + col] = descale(tmp12 - tmp2, 12);
        ws[3 * 8 + col] = descale(tmp10 - tmp0, 12);
    }
    int32_t out[16];
    for (int r = 0; r < 4; ++r) {
        const int64_t* w = ws + r * 8;
        const int64_t x0 = w[0], x1 = w[1], x2 = w[2], x3 = w[3], x5 = w[5], x6 = w[6], x7 = w[7];
        if (x1 == 0 && x2 == 0 && x3 == 0 && x5 == 0 && x6 == 0 && x7 == 0) {
            for (int k = 0; k < 4; ++k) {
                // This shortcut floors where descale rounds: x0 = 16 gives 0 here, but the general
                // expression would give 1. Merging the two paths would change output samples.
                out[r * 4 + k] = static_cast<int32_t>(x0 >> 5);
            }
            continue;
        }
        const int64_t tmp0 = 7373 * x3 + 20995 * x1 - 4926 * x5 - 4176 * x7;
        const int64_t tmp2 = 11893 * x5 + 8697 * x1 - 1730 * x7 - 17799 * x3;
        const int64_t even = 15137 * x2 - 6270 * x6;
        const int64_t tmp10 = x0 * 16384 + even, tmp12 = x0 * 16384 - even;
        out[r * 4 + 0] = descale(tmp10 + tmp0, 19);
        out[r * 4 + 1] = descale(tmp12 + tmp2, 19);
        out[r * 4 + 2] = descale(tmp12 - tmp2, 19);
        out[r * 4 + 3] = descale(tmp10 - tmp0, 19);
    }
    for (int r = 0; r < 4; ++r) {
        for (int k = 0; k < 4; ++k) {
            // Results go back at the block's row spacing of 8, where store_reduced looks for them;
            // positions outside the 4 x 4 corner still hold coefficients.
            block[r * 8 + k] = out[r * 4 + k];
        }
    }
}

// Same two passes as the 4 x 4 transform, but each output stands for four samples a side. Here x0
// is scaled by 2^15, so shifts of 13 and 20 again give the factors 4 and 1/32.
void rstJPEGInverseDCT2x2(int32_t* block) {
    int64_t ws[2 * 8] = {};
    // Over four samples the even frequencies 2, 4 and 6 cancel, so only these columns, and the
    // same rows within them, contribute.
    for (int col : {0, 1, 3, 5, 7}) {
        const int64_t x0 = block[col], x1 = block[8 + col], x3 = block[24 + col], x5 = block[40 + col];
        const int64_t x7 = block[56 + col];
        if (x1 == 0 && x3 == 0 && x5 == 0 && x7 == 0) {
            ws[col] = ws[8 + col] = x0 * 4;
            continue;
        }
        const int64_t tmp = 6967 * x5 + 29692 * x1 - 10426 * x3 - 5906 * x7;
        ws[col] = descale(x0 * 32768 + tmp, 13);
        ws[8 + col] = descale(x0 * 32768 - tmp, 13);
    }
    int32_t out[4];
    for (int r = 0; r < 2; ++r) {
        const int64_t* w = ws + r * 8;
        const int64_t x0 = w[0], x1 = w[1], x3 = w[3], x5 = w[5], x7 = w[7];
        if (x1 == 0 && x3 == 0 && x5 == 0 && x7 == 0) {
            out[r * 2] = out[r * 2 + 1] = static_cast<int32_t>(x0 >> 5);
            continue;
        }
        const int64_t tmp = 6967 * x5 + 29692 * x1 - 10426 * x3 - 5906 * x7;
        out[r * 2] = descale(x0 * 32768 + tmp, 20);
        out[r * 2 + 1] = descale(x0 * 32768 - tmp, 20);
    }
    block[0] = out[0];
    block[1] = out[1];
    block[8] = out[2];
    block[9] = out[3];
}

// The block's mean is its DC term over 8, floored by the arithmetic shift: 80 gives 10 and -4
// gives -1.
void rstJPEGInverseDCT1x1(int32_t* block) {
    block[0] = block[0] >> 3;
}

int32_t rstJPEGSetupReducedSize(JPEGCodecContext* c, int32_t scale) {
    if (scale != 2 && scale != 4 && scale != 8) {
        return -2;
    }
    c->scale = static_cast<uint32_t>(scale);
    // A flag f means 8 / f samples a side per block: 1 is the full transform and 8 a single
    // sample.
    const int base = scale; // transform-size flag of component 0
    c->transform_flag[0] = base;
    for (int i = 0; i < 3; ++i) {
        c->reduced_h[i] = 1;
        c->reduced_v[i] = 1;
    }
    if (c->components == 3) {
        int chroma = base;
        int hp = 1, vp = 1;
        // Chroma stored at half size in both directions needs half the reduction. At scale 2 the
        // 16 x 16 luminance MCU shrinks to 8 x 8, which one full chroma block fills without
        // resampling.
        if (pattern(c, 2, 2)) {
            chroma = base / 2;
        } else if (pattern(c, 2, 1)) {
            chroma = base / 2;
            // Chroma is halved across only, so matching the width leaves twice the rows: at scale
            // 2, luminance is 8 x 4 per MCU and chroma 8 x 8.
            vp = 2;
        } else if (pattern(c, 4, 1)) {
            chroma = scale == 2 ? 1 : base / 4 == 0 ? 1 : base / 4;
            // At scale 2 a 32 x 8 MCU becomes 16 x 4, but a chroma block yields at most 8 x 8, so
            // it is doubled across and averaged in pairs down. At scale 4 the target is 8 x 2,
            // which needs only groups of four rows averaged.
            if (scale == 2) {
                hp = 2;
                vp = 2;
            } else {
                vp = 4;
            }
        } else if (!pattern(c, 1, 1)) {
            return -50; // the reduced layout of other samplings is not defined
        }
        for (int i = 1; i < 3; ++i) {
            c->transform_flag[i] = chroma;
            c->reduced_h[i] = static_cast<uint8_t>(hp);
            c->reduced_v[i] = static_cast<uint8_t>(vp);
        }
    }
    // Rounds to nearest but never below 1: at scale 8, a width of 1020 gives 128 and a width of 1
    // gives 0, raised to 1. The full-size dimensions are replaced, so a second call would reduce
    // them again.
    const int w = (c->width + scale / 2) / scale;
    const int h = (c->height + scale / 2) / scale;
    c->width = static_cast<uint16_t>(w < 1 ? 1 : w);
    c->height = static_cast<uint16_t>(h < 1 ? 1 : h);
    c->last_line = static_cast<uint16_t>(c->height - 1);
    return 1;
}

int32_t rstJPEGDecodeReducedBand(JPEGCodecContext* c) {
    if (c->supply_end != 0) {
        return rstJPEGFillBandAfterEnd(c);
    }
    int32_t result = 1;
    for (int m = 0; m < c->mcus_per_band; ++m) {
        int b = 0;
        for (int i = 0; i < c->components; ++i) {
            const int flag = c->transform_flag[i];
            const int n = 8 / flag;
            const int stride = c->planes[i].stride / c->reduced_h[i];
            // Each MCU advances by hs blocks of n samples, the reduced width of its share of this
            // plane.
            uint8_t* area = c->planes[i].start + m * (8 * c->hs[i] / flag);
            bool stop = false;
            for (int by = 0; by < c->vs[i]; ++by) {
                for (int bx = 0; bx < c->hs[i]; ++bx, ++b) {
                    if (stop) {
                        // Skipped blocks still pass through the loop so that b keeps step and the
                        // next component starts at its own block buffers. stop is reset for each
                        // component.
                        continue;
                    }
                    int32_t* blk = c->blocks[b];
                    int32_t r = rstJPEGBlockResult(c, c->decode_block(c, blk, i));
                    if (r == -9999) {
                        // At the end of the data this block is still transformed and stored, and
                        // the component's later blocks in the MCU are skipped. A negative answer
                        // skips storing this block too.
                        r = 3;
                        stop = true;
                    } else if (r < 0) {
                        stop = true;
                    }
                    result = result < 0 ? result : r; // a failed block fails the band
                    if (stop && r < 0) {
                        continue;
                    }
                    switch (flag) {
                    case 1:
                        rstJPEGInverseDCT(blk);
                        break;
                    case 2:
                        rstJPEGInverseDCT4x4(blk);
                        break;
                    case 4:
                        rstJPEGInverseDCT2x2(blk);
                        break;
                    default:
                        rstJPEGInverseDCT1x1(blk);
                        break;
                    }
                    store_reduced(c, blk, area + by * n * stride + bx * n, stride, n);
                }
            }
        }
        const int32_t restart = rstJPEGRestartAfterMCU(c, m);
        if (restart < 0) {
            result = restart;
            // Leaving early still counts the band and resamples its chroma below, so the planes
            // keep one layout.
            break;
        }
    }
    ++c->bands_coded;
    // Resampling waits until all MCUs are stored because it rearranges whole rows of the band. Its
    // extents come from the luminance plane, the layout chroma has to reach.
    const int rowsOut = c->planes[0].height / static_cast<int>(c->scale);
    const int colsOut = c->planes[0].stride / static_cast<int>(c->scale);
    for (int i = 1; i < c->components; ++i) {
        if (c->reduced_h[i] != 1 || c->reduced_v[i] != 1) {
            resample(c, i, rowsOut, colsOut);
        }
    }
    return rstJPEGEndBand(c, result);
}
