#pragma once
// Row kernels of the segmentation pass (MltP.cpp): smoothing, 2x2 block extremes, the 4x4 window over
// them, the dark/flat/light classification and the 3x3 class filter. Each has a plain version, written
// as the method reads, and a fast one built for vectorisation (and for AVX2 where the CPU has it); both
// give the same bytes for every input in their domain, which the tests check on random rows.
//
// Rows are read past their ends as the scan buffers allow (32 replicated words on each side); the
// comment of each kernel says how far.

#include <cstdint>

namespace mltp_row {

/// Sample s of each of the w pixels of a pixel-interleaved row of n samples a pixel: dst[x] = src[x n + s].
void SampleOfPixels(const uint8_t* src, int n, int s, uint8_t* dst, int w);
void SampleOfPixelsPlain(const uint8_t* src, int n, int s, uint8_t* dst, int w);

/// Smoothing of one row of width w into out. rows[0..4] are the rows y - 2 .. y + 2, readable at columns
/// -2 .. w + 1. filter 2: 2x2 box over rows y, y + 1 and columns x, x + 1; 3: 3x3 binomial; any other
/// value: 5x5 triangular (weights 1 2 3 2 1 on both axes, 1/81 as 12945 / 2^20). The fast version takes
/// scratch of SmoothScratchWords(w) words.
void SmoothRow(int filter, const uint8_t* const* rows, uint8_t* out, int w, uint16_t* scratch);
void SmoothRowPlain(int filter, const uint8_t* const* rows, uint8_t* out, int w);
inline int SmoothScratchWords(int w) {
    return w + 4;
}

/// Extremes of the 2x2 blocks of two rows: block m covers columns 2m and 2m + 1 of r0 (row 2k) and r1
/// (row 2k + 1). A colour pixel compares as the word Y << 16 | Cb << 8 | Cr (r0[0..2] and r1[0..2] are
/// the planes); a grey one as its value (plane 0 only).
void BlockMinMaxRow(const uint8_t* const* r0, const uint8_t* const* r1, bool gray, int hw, uint32_t* mn,
                    uint32_t* mx);
void BlockMinMaxRowPlain(const uint8_t* const* r0, const uint8_t* const* r1, bool gray, int hw, uint32_t* mn,
                         uint32_t* mx);

/// Extremes of the block extremes over rows mn[0..3] (mx[0..3]) and columns m - 2 .. m + 1, unpacked into
/// the planes lo[0..2] and hi[0..2] (plane 0 only in grey). Block rows are readable at -2 .. hw.
/// The fast version takes scratch of WindowScratchWords(hw) words.
void WindowMinMaxRow(const uint32_t* const* mn, const uint32_t* const* mx, bool gray, int hw,
                     uint8_t* const* lo, uint8_t* const* hi, uint32_t* scratch);
void WindowMinMaxRowPlain(const uint32_t* const* mn, const uint32_t* const* mx, bool gray, int hw,
                          uint8_t* const* lo, uint8_t* const* hi);
inline int WindowScratchWords(int hw) {
    return 2 * (hw + 3);
}

/// The thresholds of the classification. trcIsIdentity: trc maps every value to itself (a fast path
/// skips the table then; the result is the same).
struct ClassifyParams {
    const uint8_t* trc; // 256 entries
    bool trcIsIdentity;
    int hiThr;  // SegLumHiConThr
    int loThr;  // SegLumLoConThr
    int clrThr; // SegClrConThr
    bool gray;
};

/// True when the 256 entries of trc map every value to itself.
bool IsIdentity(const uint8_t* trc);

/// The rows of one classified row y: the window extremes of block row (y + 1) / 2 (readable at 0 .. w / 2),
/// the smoothed pixels, and the outputs (class per pixel: 1 dark, 2 flat, 3 light; enhanced pixels).
/// Grey uses plane 0 only.
struct ClassifyRows {
    const uint8_t* mn[3];
    const uint8_t* mx[3];
    const uint8_t* px[3];
    uint8_t* enh[3];
    uint8_t* cls;
};

/// Classifies the w pixels of a row. The fast version takes scratch of ClassifyScratchWords(w) words.
void ClassifyRow(const ClassifyParams& p, const ClassifyRows& r, int w, int32_t* scratch);
void ClassifyRowPlain(const ClassifyParams& p, const ClassifyRows& r, int w);
inline int ClassifyScratchWords(int w) {
    const int blocks = w / 2 + 1;
    return 4 * blocks + (2 * w + 3 * blocks + 3) / 4;
}

/// 3x3 filter of the classes (0 .. 3) of rows[1], with rows[0] above and rows[2] below, readable at columns
/// -1 .. w. Where the eight neighbours hold exactly two classes, both present: a 3 among 1s and 2s becomes
/// 2, a 1 among 2s and 3s becomes 2, a 2 among 1s and 3s becomes 1.
/// The fast version takes scratch of TecScratchBytes(w) bytes.
void TecFilterRow(const uint8_t* const* rows, uint8_t* out, int w, uint8_t* scratch);
void TecFilterRowPlain(const uint8_t* const* rows, uint8_t* out, int w);
inline int TecScratchBytes(int w) {
    return 2 * (w + 2);
}

} // namespace mltp_row
