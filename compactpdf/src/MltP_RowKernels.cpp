/*
 * Row kernels that smooth samples, find local extremes, sort pixels into dark (1), flat (2) and
 * light (3) classes, and clean up the class rows. BlockMinMaxRow yields packed extremes of 2x2
 * blocks in the form WindowMinMaxRow takes, and that one widens them to 4x4 blocks and splits them
 * into the byte rows that ClassifyRow can read. Most kernels read some columns beyond the row, so
 * the caller must supply padded rows, and it also supplies the scratch, as nothing here allocates.
 * Each fast kernel must give the same bytes as its Plain counterpart.
 */
#include "compactpdf/src/MltP_RowKernels_internal.h"

// The fast kernels keep the arithmetic of the plain ones and change only its order: separable sums and
// extremes, per-block quantities computed once for the two pixels of a block, and selects instead of
// branches, so that the loops run on vectors. Their pointers are restrict-qualified parameters of an
// inlined core (the byte stores could otherwise alias every input), and the core is cloned for AVX2.

#include "compactpdf/rst/framework/KernelDispatch.h"

#include <cstdlib>
#include <cstring>

namespace mltp_row {

// ---------------------------------------------------------------------------------------------------
// Plain versions.

void SampleOfPixelsPlain(const uint8_t* src, int n, int s, uint8_t* dst, int w) {
    // The index is widened before the multiplication, so that a long interleaved row does not
    // overflow an int.
    for (int x = 0; x < w; ++x)
        dst[x] = src[static_cast<size_t>(x) * n + s];
}

// The rows are centred on r[2]. Filter 2 reads r[2] and r[3] with columns 0 to w, filter 3 reads
// r[1] to r[3] with columns -1 to w, and any other value reads all five rows with columns -2 to w
// + 1.
void SmoothRowPlain(int filter, const uint8_t* const* r, uint8_t* out, int w) {
    switch (filter) {
    case 2:
        // Mean of a 2x2 square, rounded to nearest by the + 2: samples 10, 11, 11, 11 sum to 43,
        // and 45 / 4 gives 11.
        for (int x = 0; x < w; ++x)
            out[x] = static_cast<uint8_t>((r[2][x] + r[2][x + 1] + r[3][x] + r[3][x + 1] + 2) / 4);
        break;
    case 3:
        for (int x = 0; x < w; ++x) {
            int sum = 0;
            for (int i = 1; i <= 3; ++i) {
                const int wi = i == 2 ? 2 : 1;
                sum += wi * (r[i][x - 1] + 2 * r[i][x] + r[i][x + 1]);
            }
            // The weights 1 2 1 in both directions add up to 16, so a flat area keeps its value:
            // 100 gives (1600 + 8) / 16 = 100.
            out[x] = static_cast<uint8_t>((sum + 8) / 16);
        }
        break;
    default:
        for (int x = 0; x < w; ++x) {
            int sum = 0;
            static constexpr int kW[5] = {1, 2, 3, 2, 1};
            for (int i = 0; i < 5; ++i) {
                const uint8_t* q = r[i];
                sum += kW[i] * (q[x - 2] + 2 * q[x - 1] + 3 * q[x] + 2 * q[x + 1] + q[x + 2]);
            }
            // The weights add up to 81, and 12945 / 2^20 stands in for 1 / 81, with 524288 as the
            // rounding half. The largest sum, 81 * 255 = 20655, still gives 255, and the product
            // stays within 32 bits.
            out[x] = static_cast<uint8_t>((sum * 12945 + 524288) >> 20);
        }
        break;
    }
}

namespace {

// Puts sample 0 in the highest byte, so comparing two packed pixels compares sample 0 first and
// uses samples 1 and 2 only to break ties. Pixel (10, 20, 30) becomes 0x0A141E.
inline uint32_t Packed(const uint8_t* const* rows, int x, bool gray) {
    return gray ? rows[0][x]
                : (static_cast<uint32_t>(rows[0][x]) << 16) | (static_cast<uint32_t>(rows[1][x]) << 8) |
                      rows[2][x];
}

// Raises 0 to 1 because the background reduction uses a sample of 0 as its mark for a hole.
inline uint8_t NonZero(int v) {
    return static_cast<uint8_t>(v == 0 ? 1 : v);
}

// One pixel of the plain classification; the fast version takes it for its edge columns.
inline void ClassifyPixel(const ClassifyParams& p, const ClassifyRows& r, int x) {
    const uint8_t* T = p.trc;
    const int Hi = p.hiThr, Lo = p.loThr, Cc = p.clrThr;
    const bool gray = p.gray;
    const int n = gray ? 1 : 3;
    const uint8_t* const* mn = r.mn;
    const uint8_t* const* mx = r.mx;
    const uint8_t* const* px = r.px;
    // Pixel 0 belongs to block 0, pixels 1 and 2 to block 1, pixels 3 and 4 to block 2. With
    // extremes from WindowMinMaxRow this puts each pair in the middle of its window, which spans
    // pixel columns 2m - 4 to 2m + 3.
    const int m = (x + 1) / 2;
    // The table applies to sample 0 in the tests only; the samples written to the output are the
    // unmapped ones.
    const int lo = T[mn[0][m]], hi = T[mx[0][m]], v = T[px[0][x]];
    const int mid = (lo + hi) / 2;
    // Compares lo / (hi - Lo) with (256 - Hi) / (256 - Lo) without dividing. With Lo 10 and Hi 60,
    // the extremes 50 and 200 give 12300 < 37240, which is contrast, while 150 and 160 give 36900
    // < 29400, which is not.
    bool contrast = lo * (256 - Lo) < (hi - Lo) * (256 - Hi);
    int dCb = 0, dCr = 0;
    if (!gray) {
        // These may be negative: the extremes are whole pixels ordered by sample 0 first, so the
        // brighter one can have the smaller chroma. The test below therefore takes absolute
        // values.
        dCb = mx[1][m] - mn[1][m];
        dCr = mx[2][m] - mn[2][m];
        // A second chance for coloured edges: a smaller luminance step, above Hi / 2, is enough
        // when the chroma differs by more than Cc in total.
        if (!contrast)
            contrast = Hi / 2 < hi - lo && Cc < std::abs(dCr) + std::abs(dCb);
    }
    if (!contrast) {
        // Without contrast the pixel keeps its own colour, apart from the raising of zeros.
        r.cls[x] = 2;
        for (int s = 0; s < n; ++s)
            r.enh[s][x] = NonZero(px[s][x]);
        return;
    }
    bool light;
    if (gray) {
        light = mid < v;
    } else {
        const int cb = px[1][x], cr = px[2][x];
        // Projects the pixel's offset from the midpoint onto the line from the dark to the bright
        // extreme; a negative sum means the bright side. With lo 40, hi 200, v 150 and equal
        // chroma it is (120 - 150) * 160 = -4800, so light. A tie of 0 counts as dark, as v equal
        // to mid does in grey.
        const int d = (mid - v) * (hi - lo) + ((mx[2][m] + mn[2][m]) / 2 - cr) * dCr +
                      ((mx[1][m] + mn[1][m]) / 2 - cb) * dCb;
        light = d < 0;
    }
    r.cls[x] = light ? 3 : 1;
    // The pixel takes the window's bright or dark extreme in all samples, which sharpens the edge.
    const uint8_t* const* from = light ? mx : mn;
    for (int s = 0; s < n; ++s)
        r.enh[s][x] = NonZero(from[s][m]);
}

} // namespace

// Reads 2 * hw pixels from each of the two rows. Since packed values are compared whole, a colour
// result is one of the block's four pixels and not a mixture of samples from several.
void BlockMinMaxRowPlain(const uint8_t* const* r0, const uint8_t* const* r1, bool gray, int hw, uint32_t* mn,
                         uint32_t* mx) {
    for (int m = 0; m < hw; ++m) {
        const uint32_t a = Packed(r0, 2 * m, gray), b = Packed(r0, 2 * m + 1, gray);
        const uint32_t c = Packed(r1, 2 * m, gray), d = Packed(r1, 2 * m + 1, gray);
        const uint32_t lo1 = a < b ? a : b, lo2 = c < d ? c : d;
        const uint32_t hi1 = a > b ? a : b, hi2 = c > d ? c : d;
        mn[m] = lo1 < lo2 ? lo1 : lo2;
        mx[m] = hi1 > hi2 ? hi1 : hi2;
    }
}

// The window for m spans four block rows and the blocks m - 2 to m + 1, so each input row needs
// two valid entries before index 0 and one after hw - 1.
void WindowMinMaxRowPlain(const uint32_t* const* mn, const uint32_t* const* mx, bool gray, int hw,
                          uint8_t* const* lo, uint8_t* const* hi) {
    for (int m = 0; m < hw; ++m) {
        // Start values that the first entry replaces or equals, so no separate first step is
        // needed.
        uint32_t a = 0xFFFFFFFFu, b = 0;
        for (int i = 0; i < 4; ++i) {
            for (int j = -2; j <= 1; ++j) {
                if (mn[i][m + j] < a)
                    a = mn[i][m + j];
                if (mx[i][m + j] > b)
                    b = mx[i][m + j];
            }
        }
        if (gray) {
            lo[0][m] = static_cast<uint8_t>(a);
            hi[0][m] = static_cast<uint8_t>(b);
        } else {
            for (int s = 0; s < 3; ++s) {
                // Undoes the packing: shifts of 16, 8 and 0 bring out samples 0, 1 and 2, and the
                // cast drops the higher bytes.
                lo[s][m] = static_cast<uint8_t>(a >> (16 - 8 * s));
                hi[s][m] = static_cast<uint8_t>(b >> (16 - 8 * s));
            }
        }
    }
}

// ClassifyRow skips the table when trcIsIdentity is set, so that flag may be true only for a table
// that passes this test, or the results differ from the plain version.
bool IsIdentity(const uint8_t* trc) {
    for (int i = 0; i < 256; ++i)
        if (trc[i] != i)
            return false;
    return true;
}

void ClassifyRowPlain(const ClassifyParams& p, const ClassifyRows& r, int w) {
    for (int x = 0; x < w; ++x)
        ClassifyPixel(p, r, x);
}

// Collects the classes of the eight neighbours as a bit set, bit c for class c, and changes a
// pixel only if exactly two particular classes surround it. The columns -1 and w of all three rows
// are read, so they must hold valid classes.
void TecFilterRowPlain(const uint8_t* const* r, uint8_t* out, int w) {
    for (int x = 0; x < w; ++x) {
        unsigned set = 0;
        for (int i = 0; i < 3; ++i)
            for (int j = -1; j <= 1; ++j)
                if (i != 1 || j != 0)
                    set |= 1u << r[i][x + j];
        const int c = r[1][x];
        int nc = c;
        // Both classes must be present and no other. A light pixel among dark and flat ones, or a
        // dark pixel among flat and light ones, becomes flat; a flat pixel among dark and light
        // ones becomes dark. A neighbour of class 0 or of the pixel's own class prevents the
        // change.
        if (c == 3 && set == 0b110)
            nc = 2;
        else if (c == 1 && set == 0b1100)
            nc = 2;
        else if (c == 2 && set == 0b1010)
            nc = 1;
        out[x] = static_cast<uint8_t>(nc);
    }
}

// ---------------------------------------------------------------------------------------------------
// Fast versions.

namespace {

template <class T> RST_KERNEL_INLINE T Min(T a, T b) {
    return b < a ? b : a;
}
template <class T> RST_KERNEL_INLINE T Max(T a, T b) {
    return a < b ? b : a;
}

// The caller has already moved src to the wanted sample, so the fixed step of 3 is all that
// remains.
RST_KERNEL_CLONES void SampleOfThree(const uint8_t* __restrict src, uint8_t* __restrict dst, int w) {
    for (int x = 0; x < w; ++x)
        dst[x] = src[3 * x];
}

// 3x3 binomial: the column sums 1 2 1 of columns -1 .. w once, then the same weights across; at most
// 16 * 255, so 16-bit lanes.
RST_KERNEL_INLINE void Smooth3(const uint8_t* __restrict r0, const uint8_t* __restrict r1,
                               const uint8_t* __restrict r2, uint8_t* __restrict out, int w,
                               uint16_t* __restrict col) {
    // col[i] belongs to column i - 1, so the w + 2 entries cover both padding columns, and output
    // x draws on col[x] to col[x + 2].
    for (int i = 0; i < w + 2; ++i)
        col[i] = static_cast<uint16_t>(r0[i - 1] + 2 * r1[i - 1] + r2[i - 1]);
    for (int x = 0; x < w; ++x)
        out[x] = static_cast<uint8_t>(static_cast<uint16_t>(col[x] + 2 * col[x + 1] + col[x + 2] + 8) >> 4);
}

RST_KERNEL_INLINE void Smooth2(const uint8_t* __restrict r0, const uint8_t* __restrict r1,
                               uint8_t* __restrict out, int w) {
    // The sum is never negative, so the shift by 2 equals the plain version's division by 4.
    for (int x = 0; x < w; ++x)
        out[x] = static_cast<uint8_t>(static_cast<uint16_t>(r0[x] + r0[x + 1] + r1[x] + r1[x + 1] + 2) >> 2);
}

// 5x5 triangular: column sums 1 2 3 2 1 of columns -2 .. w + 1 (at most 9 * 255), then across (81 * 255);
// the scaling needs 32 bits.
RST_KERNEL_INLINE void Smooth5(const uint8_t* __restrict r0, const uint8_t* __restrict r1,
                               const uint8_t* __restrict r2, const uint8_t* __restrict r3,
                               const uint8_t* __restrict r4, uint8_t* __restrict out, int w,
                               uint16_t* __restrict col) {
    // col[i] belongs to column i - 2, which takes w + 4 entries; the centre of output x is then
    // col[x + 2].
    for (int i = 0; i < w + 4; ++i) {
        const int x = i - 2;
        col[i] = static_cast<uint16_t>(r0[x] + 2 * r1[x] + 3 * r2[x] + 2 * r3[x] + r4[x]);
    }
    for (int x = 0; x < w; ++x) {
        const int sum = col[x] + 2 * col[x + 1] + 3 * col[x + 2] + 2 * col[x + 3] + col[x + 4];
        out[x] = static_cast<uint8_t>((sum * 12945 + 524288) >> 20);
    }
}

// The scratch must hold w + 4 entries for the 5x5 filter and w + 2 for the 3x3 one; filter 2
// leaves it untouched.
RST_KERNEL_CLONES void SmoothFast(int filter, const uint8_t* const* r, uint8_t* out, int w,
                                  uint16_t* scratch) {
    switch (filter) {
    case 2:
        Smooth2(r[2], r[3], out, w);
        break;
    case 3:
        Smooth3(r[1], r[2], r[3], out, w, scratch);
        break;
    default:
        Smooth5(r[0], r[1], r[2], r[3], r[4], out, w, scratch);
        break;
    }
}

RST_KERNEL_INLINE void BlockGray(const uint8_t* __restrict a, const uint8_t* __restrict b,
                                 uint32_t* __restrict mn, uint32_t* __restrict mx, int hw) {
    for (int m = 0; m < hw; ++m) {
        // Grey samples are compared as bytes and widened only when stored, because the window step
        // takes 32-bit entries for grey and colour alike.
        const uint8_t p = a[2 * m], q = a[2 * m + 1], s = b[2 * m], t = b[2 * m + 1];
        mn[m] = Min(Min(p, q), Min(s, t));
        mx[m] = Max(Max(p, q), Max(s, t));
    }
}

RST_KERNEL_INLINE void BlockColour(const uint8_t* __restrict a0, const uint8_t* __restrict a1,
                                   const uint8_t* __restrict a2, const uint8_t* __restrict b0,
                                   const uint8_t* __restrict b1, const uint8_t* __restrict b2,
                                   uint32_t* __restrict mn, uint32_t* __restrict mx, int hw) {
    for (int m = 0; m < hw; ++m) {
        const int x = 2 * m;
        const uint32_t p = static_cast<uint32_t>(a0[x]) << 16 | static_cast<uint32_t>(a1[x]) << 8 | a2[x];
        const uint32_t q =
            static_cast<uint32_t>(a0[x + 1]) << 16 | static_cast<uint32_t>(a1[x + 1]) << 8 | a2[x + 1];
        const uint32_t s = static_cast<uint32_t>(b0[x]) << 16 | static_cast<uint32_t>(b1[x]) << 8 | b2[x];
        const uint32_t t =
            static_cast<uint32_t>(b0[x + 1]) << 16 | static_cast<uint32_t>(b1[x + 1]) << 8 | b2[x + 1];
        // The packed order must be the same as in Packed, or ties in sample 0 would pick another
        // pixel than the plain version does.
        mn[m] = Min(Min(p, q), Min(s, t));
        mx[m] = Max(Max(p, q), Max(s, t));
    }
}

RST_KERNEL_CLONES void BlockFast(const uint8_t* const* r0, const uint8_t* const* r1, bool gray, int hw,
                                 uint32_t* mn, uint32_t* mx) {
    if (gray)
        BlockGray(r0[0], r1[0], mn, mx, hw);
    else
        BlockColour(r0[0], r0[1], r0[2], r1[0], r1[1], r1[2], mn, mx, hw);
}

// Extremes over four rows of the columns -2 .. hw into v[0 .. hw + 2].
RST_KERNEL_INLINE void ColumnExtremes(const uint32_t* __restrict a, const uint32_t* __restrict b,
                                      const uint32_t* __restrict c, const uint32_t* __restrict d,
                                      uint32_t* __restrict vmn, const uint32_t* __restrict e,
                                      const uint32_t* __restrict f, const uint32_t* __restrict g,
                                      const uint32_t* __restrict h, uint32_t* __restrict vmx, int n) {
    for (int i = 0; i < n; ++i) {
        vmn[i] = Min(Min(a[i - 2], b[i - 2]), Min(c[i - 2], d[i - 2]));
        vmx[i] = Max(Max(e[i - 2], f[i - 2]), Max(g[i - 2], h[i - 2]));
    }
}

RST_KERNEL_INLINE void WindowGray(const uint32_t* __restrict vmn, const uint32_t* __restrict vmx,
                                  uint8_t* __restrict lo, uint8_t* __restrict hi, int hw) {
    // Entry v[i] stands for block i - 2, so v[m] to v[m + 3] are the blocks m - 2 to m + 1. For m
    // = 0 these are the blocks -2 to 1.
    for (int m = 0; m < hw; ++m) {
        lo[m] = static_cast<uint8_t>(Min(Min(vmn[m], vmn[m + 1]), Min(vmn[m + 2], vmn[m + 3])));
        hi[m] = static_cast<uint8_t>(Max(Max(vmx[m], vmx[m + 1]), Max(vmx[m + 2], vmx[m + 3])));
    }
}

RST_KERNEL_INLINE void WindowColour(const uint32_t* __restrict vmn, const uint32_t* __restrict vmx,
                                    uint8_t* __restrict lo0, uint8_t* __restrict lo1, uint8_t* __restrict lo2,
                                    uint8_t* __restrict hi0, uint8_t* __restrict hi1, uint8_t* __restrict hi2,
                                    int hw) {
    for (int m = 0; m < hw; ++m) {
        // The minimum is taken on whole packed pixels and split only afterwards; separate minima
        // for each sample would mix different pixels.
        const uint32_t a = Min(Min(vmn[m], vmn[m + 1]), Min(vmn[m + 2], vmn[m + 3]));
        const uint32_t b = Max(Max(vmx[m], vmx[m + 1]), Max(vmx[m + 2], vmx[m + 3]));
        lo0[m] = static_cast<uint8_t>(a >> 16);
        lo1[m] = static_cast<uint8_t>(a >> 8);
        lo2[m] = static_cast<uint8_t>(a);
        hi0[m] = static_cast<uint8_t>(b >> 16);
        hi1[m] = static_cast<uint8_t>(b >> 8);
        hi2[m] = static_cast<uint8_t>(b);
    }
}

RST_KERNEL_CLONES void WindowFast(const uint32_t* const* mn, const uint32_t* const* mx, bool gray, int hw,
                                  uint8_t* const* lo, uint8_t* const* hi, uint32_t* scratch) {
    uint32_t* vmn = scratch;
    // Each of the two halves needs hw + 3 entries, so the scratch must hold 2 * (hw + 3).
    uint32_t* vmx = scratch + hw + 3;
    ColumnExtremes(mn[0], mn[1], mn[2], mn[3], vmn, mx[0], mx[1], mx[2], mx[3], vmx, hw + 3);
    if (gray)
        WindowGray(vmn, vmx, lo[0], hi[0], hw);
    else
        WindowColour(vmn, vmx, lo[0], lo[1], lo[2], hi[0], hi[1], hi[2], hw);
}

// Thresholds of the luminance test lo * (256 - Lo) < (hi - Lo) * (256 - Hi) and of the colour test
// Hi / 2 < hi - lo && Cc < |dCr| + |dCb|.
struct Thresholds {
    int a;  // 256 - Lo
    int b;  // 256 - Hi
    int lo; // Lo
    int hh; // Hi / 2
    int cc; // Cc
};

// Pixels 2m - 1 and 2m, m in [m0, m1), of a grey row; tv is the table-mapped row, tlo and thi the
// table-mapped window extremes.
RST_KERNEL_INLINE void ClassifyGray(const Thresholds t, const uint8_t* __restrict tlo,
                                    const uint8_t* __restrict thi, const uint8_t* __restrict tv,
                                    const uint8_t* __restrict mn, const uint8_t* __restrict mx,
                                    const uint8_t* __restrict px, uint8_t* __restrict enh,
                                    uint8_t* __restrict cls, int m0, int m1) {
    // m0 must be at least 1, since block 0 would give the pixel index -1.
    for (int m = m0; m < m1; ++m) {
        const int lo = tlo[m], hi = thi[m];
        const bool contrast = lo * t.a < (hi - t.lo) * t.b;
        const int mid = (lo + hi) >> 1;
        const int dark = mn[m], bright = mx[m];
        for (int i = 0; i < 2; ++i) {
            const int x = 2 * m - 1 + i;
            const int v = tv[x], own = px[x];
            const bool light = mid < v;
            const int c = contrast ? (light ? 3 : 1) : 2;
            // Both candidates are loaded beforehand, so this is a plain select. dark and bright
            // come from the unmapped extremes, while the tests above use the mapped ones.
            const int e = contrast ? (light ? bright : dark) : own;
            cls[x] = static_cast<uint8_t>(c);
            enh[x] = static_cast<uint8_t>(e == 0 ? 1 : e);
        }
    }
}

// The colour sign test (mid - v)(hi - lo) + (cCr - cr) dCr + (cCb - cb) dCb < 0 as k - v(hi - lo) - cr dCr
// - cb dCb < 0 with the block's part k computed once: the same integers (all below 2^19 in size). Three
// loops: the blocks' quantities (32-bit), the pixels' tests (32-bit), and the selects (bytes).
RST_KERNEL_INLINE void ColourBlocks(const Thresholds t, const uint8_t* __restrict tlo,
                                    const uint8_t* __restrict thi, const uint8_t* __restrict mn1,
                                    const uint8_t* __restrict mn2, const uint8_t* __restrict mx1,
                                    const uint8_t* __restrict mx2, int32_t* __restrict k,
                                    int32_t* __restrict dY, int32_t* __restrict dCr, int32_t* __restrict dCb,
                                    uint8_t* __restrict contrast, int m0, int m1) {
    for (int m = m0; m < m1; ++m) {
        const int lo = tlo[m], hi = thi[m];
        const int y = hi - lo;
        const int b = mx1[m] - mn1[m], r = mx2[m] - mn2[m];
        const int spread = (r < 0 ? -r : r) + (b < 0 ? -b : b);
        // The single & and | evaluate both tests without branching; the operands are comparisons,
        // so the result is the same as with && and ||.
        contrast[m] = static_cast<uint8_t>((lo * t.a < (hi - t.lo) * t.b) | ((t.hh < y) & (t.cc < spread)));
        // The midpoint's share of the sign test. With lo 40, hi 200 and equal chroma k is 120 *
        // 160 = 19200; a pixel of 150 then gives 19200 - 24000 = -4800 in ColourPixels, which
        // makes it light.
        k[m] = ((lo + hi) >> 1) * y + ((mx2[m] + mn2[m]) >> 1) * r + ((mx1[m] + mn1[m]) >> 1) * b;
        dY[m] = y;
        dCr[m] = r;
        dCb[m] = b;
    }
}

RST_KERNEL_INLINE void ColourPixels(const int32_t* __restrict k, const int32_t* __restrict dY,
                                    const int32_t* __restrict dCr, const int32_t* __restrict dCb,
                                    const uint8_t* __restrict tv, const uint8_t* __restrict px1,
                                    const uint8_t* __restrict px2, uint8_t* __restrict light, int m0,
                                    int m1) {
    for (int m = m0; m < m1; ++m) {
        const int32_t km = k[m], y = dY[m], r = dCr[m], b = dCb[m];
        for (int i = 0; i < 2; ++i) {
            const int x = 2 * m - 1 + i;
            light[x] = static_cast<uint8_t>(km - tv[x] * y - px2[x] * r - px1[x] * b < 0);
        }
    }
}

RST_KERNEL_INLINE void ColourSelect(const uint8_t* __restrict contrast, const uint8_t* __restrict light,
                                    const uint8_t* __restrict mn0, const uint8_t* __restrict mn1,
                                    const uint8_t* __restrict mn2, const uint8_t* __restrict mx0,
                                    const uint8_t* __restrict mx1, const uint8_t* __restrict mx2,
                                    const uint8_t* __restrict px0, const uint8_t* __restrict px1,
                                    const uint8_t* __restrict px2, uint8_t* __restrict enh0,
                                    uint8_t* __restrict enh1, uint8_t* __restrict enh2,
                                    uint8_t* __restrict cls, int m0, int m1) {
    // Repeats the plain version's choice with byte values only. All three samples follow the same
    // two flags, so an output colour is wholly the pixel's own, the dark extreme or the bright
    // one, before zeros become 1.
    for (int m = m0; m < m1; ++m) {
        const bool con = contrast[m] != 0;
        const uint8_t dark0 = mn0[m], dark1 = mn1[m], dark2 = mn2[m];
        const uint8_t bright0 = mx0[m], bright1 = mx1[m], bright2 = mx2[m];
        for (int i = 0; i < 2; ++i) {
            const int x = 2 * m - 1 + i;
            const bool lit = light[x] != 0;
            const uint8_t own0 = px0[x], own1 = px1[x], own2 = px2[x];
            const uint8_t c = con ? (lit ? 3 : 1) : 2;
            const uint8_t e0 = con ? (lit ? bright0 : dark0) : own0;
            const uint8_t e1 = con ? (lit ? bright1 : dark1) : own1;
            const uint8_t e2 = con ? (lit ? bright2 : dark2) : own2;
            cls[x] = c;
            enh0[x] = e0 == 0 ? 1 : e0;
            enh1[x] = e1 == 0 ? 1 : e1;
            enh2[x] = e2 == 0 ? 1 : e2;
        }
    }
}

// Scratch of the colour classification, by block (and light by pixel).
struct ColourWork {
    int32_t* k;
    int32_t* dY;
    int32_t* dCr;
    int32_t* dCb;
    uint8_t* contrast;
    uint8_t* light;
};

RST_KERNEL_CLONES void ClassifyPairs(const Thresholds t, bool gray, const uint8_t* tlo, const uint8_t* thi,
                                     const uint8_t* tv, const ClassifyRows& r, const ColourWork& w, int m0,
                                     int m1) {
    if (gray)
        ClassifyGray(t, tlo, thi, tv, r.mn[0], r.mx[0], r.px[0], r.enh[0], r.cls, m0, m1);
    else {
        // These three steps must run in this order: the first fills the block quantities, the
        // second turns them into a light flag for each pixel, and the third reads the flags and
        // the contrast.
        ColourBlocks(t, tlo, thi, r.mn[1], r.mn[2], r.mx[1], r.mx[2], w.k, w.dY, w.dCr, w.dCb, w.contrast, m0,
                     m1);
        ColourPixels(w.k, w.dY, w.dCr, w.dCb, tv, r.px[1], r.px[2], w.light, m0, m1);
        ColourSelect(w.contrast, w.light, r.mn[0], r.mn[1], r.mn[2], r.mx[0], r.mx[1], r.mx[2], r.px[0],
                     r.px[1], r.px[2], r.enh[0], r.enh[1], r.enh[2], r.cls, m0, m1);
    }
}

RST_KERNEL_INLINE uint8_t ClassBit(uint8_t c) {
    // Equals 1 << c for the classes 0 to 3. Any other value gives no bit here, unlike the shift in
    // the plain version, so the two agree only on classes 0 to 3.
    return static_cast<uint8_t>((c == 0 ? 1 : 0) | (c == 1 ? 2 : 0) | (c == 2 ? 4 : 0) | (c == 3 ? 8 : 0));
}

// Column sets of the classes: all three rows (col) and the rows above and below (ends), columns -1 .. w.
RST_KERNEL_INLINE void TecColumns(const uint8_t* __restrict r0, const uint8_t* __restrict r1,
                                  const uint8_t* __restrict r2, uint8_t* __restrict col,
                                  uint8_t* __restrict ends, int n) {
    for (int i = 0; i < n; ++i) {
        // The middle row is left out of ends because the centre pixel must not count among its own
        // neighbours.
        const uint8_t e = static_cast<uint8_t>(ClassBit(r0[i - 1]) | ClassBit(r2[i - 1]));
        ends[i] = e;
        col[i] = static_cast<uint8_t>(e | ClassBit(r1[i - 1]));
    }
}

RST_KERNEL_INLINE void TecSelect(const uint8_t* __restrict r1, const uint8_t* __restrict col,
                                 const uint8_t* __restrict ends, uint8_t* __restrict out, int w) {
    for (int x = 0; x < w; ++x) {
        // With the offset of one, col[x] and col[x + 2] are the full columns left and right of the
        // pixel, and ends[x + 1] is what lies above and below it.
        const uint8_t set = static_cast<uint8_t>(col[x] | ends[x + 1] | col[x + 2]);
        const uint8_t c = r1[x];
        uint8_t nc = c;
        // Each test looks at the original c, so at most one of the three applies and their order
        // does not matter.
        nc = ((c == 3) & (set == 0b110)) ? 2 : nc;
        nc = ((c == 1) & (set == 0b1100)) ? 2 : nc;
        nc = ((c == 2) & (set == 0b1010)) ? 1 : nc;
        out[x] = nc;
    }
}

RST_KERNEL_CLONES void TecFast(const uint8_t* const* r, uint8_t* out, int w, uint8_t* scratch) {
    uint8_t* col = scratch;
    // Both halves need w + 2 bytes, for the columns -1 to w, so the scratch must hold 2 * (w + 2).
    uint8_t* ends = scratch + w + 2;
    TecColumns(r[0], r[1], r[2], col, ends, w + 2);
    TecSelect(r[1], col, ends, out, w);
}

} // namespace

// dst must not overlap src, since memcpy and the restrict-qualified loop both rely on that.
void SampleOfPixels(const uint8_t* src, int n, int s, uint8_t* dst, int w) {
    if (n == 1)
        std::memcpy(dst, src + s, static_cast<size_t>(w));
    else if (n == 3)
        SampleOfThree(src + s, dst, w);
    else
        SampleOfPixelsPlain(src, n, s, dst, w);
}

void SmoothRow(int filter, const uint8_t* const* rows, uint8_t* out, int w, uint16_t* scratch) {
    SmoothFast(filter, rows, out, w, scratch);
}

void BlockMinMaxRow(const uint8_t* const* r0, const uint8_t* const* r1, bool gray, int hw, uint32_t* mn,
                    uint32_t* mx) {
    BlockFast(r0, r1, gray, hw, mn, mx);
}

void WindowMinMaxRow(const uint32_t* const* mn, const uint32_t* const* mx, bool gray, int hw,
                     uint8_t* const* lo, uint8_t* const* hi, uint32_t* scratch) {
    WindowFast(mn, mx, gray, hw, lo, hi, scratch);
}

// Needs w of at least 1. The scratch must hold 4 * blocks 32-bit values followed by blocks + w
// bytes, and a further w + 2 * blocks bytes when the table is not the identity.
void ClassifyRow(const ClassifyParams& p, const ClassifyRows& r, int w, int32_t* scratch) {
    // Pixel 0 is alone in block 0; then pixels 2m - 1 and 2m share block m. An even width leaves pixel
    // w - 1 alone in the last block.
    ClassifyPixel(p, r, 0);
    // For w = 5 this is 3, and blocks 1 and 2 cover pixels 1 to 4. For w = 6 it is also 3, but
    // there are 4 blocks, and pixel 5 is left alone in block 3.
    const int m1 = (w + 1) / 2; // blocks whose two pixels are both in the row: m < m1
    const int blocks = w / 2 + 1;
    ColourWork work{};
    work.k = scratch;
    work.dY = work.k + blocks;
    work.dCr = work.dY + blocks;
    work.dCb = work.dCr + blocks;
    // The byte arrays come after the 32-bit ones, so those stay aligned.
    auto* bytes = reinterpret_cast<uint8_t*>(work.dCb + blocks);
    work.contrast = bytes;
    work.light = work.contrast + blocks;
    const uint8_t* tv = r.px[0];
    const uint8_t* tlo = r.mn[0];
    const uint8_t* thi = r.mx[0];
    // Maps the row and its extremes once, so that the loops over the pairs need no table lookups;
    // an identity table lets them read the input rows directly.
    if (!p.trcIsIdentity) {
        uint8_t* v = work.light + w;
        uint8_t* l = v + w;
        uint8_t* h = l + blocks;
        for (int x = 0; x < w; ++x)
            v[x] = p.trc[r.px[0][x]];
        for (int m = 0; m < blocks; ++m) {
            l[m] = p.trc[r.mn[0][m]];
            h[m] = p.trc[r.mx[0][m]];
        }
        tv = v;
        tlo = l;
        thi = h;
    }
    // The values follow the field order of Thresholds: a, b, lo, hh, cc.
    const Thresholds t{256 - p.loThr, 256 - p.hiThr, p.loThr, p.hiThr / 2, p.clrThr};
    // Rows of one or two pixels have no complete pair and are handled by the edge calls alone.
    if (m1 > 1)
        ClassifyPairs(t, p.gray, tlo, thi, tv, r, work, 1, m1);
    if (w % 2 == 0 && w > 1)
        ClassifyPixel(p, r, w - 1);
}

// The rows need the same padding columns as in TecFilterRowPlain, and out must not overlap them or
// the scratch.
void TecFilterRow(const uint8_t* const* rows, uint8_t* out, int w, uint8_t* scratch) {
    TecFast(rows, out, w, scratch);
}

} // namespace mltp_row
