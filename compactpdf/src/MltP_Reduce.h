#pragma once
// Reduction of the background: the enhanced page with every pixel under a layer taken out
// (a hole), reduced n x n (n = BgdScl for luma, BgdScl x BgdCss for chroma) to the means over
// the pixels that are not holes. A reduced sample of 0 is a hole that the coder fills.

#include "compactpdf/src/MltP.h"

#include <cstddef>

struct MltPBackground {
    MltPRun* run;
    const unsigned char* mask; // union of the layers, page-sized, one bit a pixel (set: hole)
    size_t maskLine;
    const unsigned char* tone; // white-level tone map, or null
    int S;                     // BgdScl
    int K;                     // chroma subsampling (1 in grey mode)
};

/// Page sample of component c at (x, y) after holes and tone mapping; 0 marks a hole.
/// Columns and rows past the page take the last column or row.
int MltP_PageSample(const MltPBackground& bg, int c, int x, int y);

/// Reduces MCU row `mr` of component c into buf (stride columns, `rows` rows), one sample at
/// a time: the plain version that the row kernel must match.
void MltP_ReducePlain(const MltPBackground& bg, int c, int mr, unsigned char* buf, int stride, int rows);

/// Bytes of scratch that MltP_Reduce needs for rows of `stride` reduced samples.
size_t MltP_ReduceScratchBytes(const MltPBackground& bg, int c, int stride);

/// The same bytes as MltP_ReducePlain, a page row at a time: the row's samples after holes,
/// column sums of n rows, then n-wide box sums.
void MltP_Reduce(const MltPBackground& bg, int c, int mr, unsigned char* buf, int stride, int rows,
                 void* scratch);
