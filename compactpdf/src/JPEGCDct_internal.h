#pragma once

// The forward DCT of the baseline coder: the plain separable passes and the same arithmetic in lanes
// (which must give the same coefficients).

/// Forward DCT of one block of level-shifted samples (-128..127), coefficients in natural order.
void JPEGC_ForwardDct(const int in[64], int out[64]);
/// The plain version of JPEGC_ForwardDct: one coefficient at a time, 64-bit row sums.
void JPEGC_ForwardDctPlain(const int in[64], int out[64]);
