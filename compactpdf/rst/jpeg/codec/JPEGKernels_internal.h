#pragma once

// Block kernels of the JPEG codec shared by the encoder and the decoder. They are written over GCC
// vector types (eight 32-bit lanes) and compiled twice, for baseline x86-64 and for AVX2, with the
// loader choosing the version (see KernelDispatch.h); both compute the same integer expressions as the
// codec's scalar definitions, so every version gives the same bytes.

#include "compactpdf/rst/jpeg/codec/JPEGCodec.h"

#include <cstdint>

namespace rst_jpeg_kernels {

/// Quantises the 64 coefficients of a block (natural order) by the record's values, rounding each
/// magnitude to nearest (halves up) and keeping the sign, into out (natural order). Answers a mask with
/// bit z set where the coefficient at zig-zag position z is not zero.
uint64_t quantise_block(const int32_t* block, const JPEGQuantTableRecord* q, int32_t* out);

/// The forward transform of rstJPEGForwardDCT (in place, natural order): the plain kernel, with 32-bit
/// products, and the fast one, with its products on AVX2 multiply-adds of 16-bit factors, which takes the
/// plain kernel's path for flat blocks and samples outside -128..127. Both give the same values; the fast
/// one runs only where forward_dct_madd_runs() (elsewhere it is the plain one).
void forward_dct(int32_t* block);
void forward_dct_madd(int32_t* block);
bool forward_dct_madd_runs();

/// load_samples of an 8 x 8 area, then its forward transform: the plain kernels one after the other, and
/// the two in one AVX2 kernel (elsewhere the plain one). transform_samples runs the fastest the processor
/// allows.
void transform_samples(const uint8_t* src, int stride, int32_t* block);
void transform_samples_plain(const uint8_t* src, int stride, int32_t* block);
void transform_samples_madd(const uint8_t* src, int stride, int32_t* block);

/// quantise_block on AVX2, with 16-bit lanes and the record's 16-bit multipliers (the plain kernel for
/// magnitudes past them); only where forward_dct_madd_runs().
uint64_t quantise_block_madd(const int32_t* block, const JPEGQuantTableRecord* q, int32_t* out);

/// transform_samples then quantise_block into out (natural order), answering quantise_block's mask: the
/// plain kernels one after the other, and one AVX2 kernel that keeps the coefficients in registers.
uint64_t transform_quantise(const uint8_t* src, int stride, const JPEGQuantTableRecord* q, int32_t* out);
uint64_t transform_quantise_plain(const uint8_t* src, int stride, const JPEGQuantTableRecord* q,
                                  int32_t* out);
uint64_t transform_quantise_madd(const uint8_t* src, int stride, const JPEGQuantTableRecord* q, int32_t* out);

/// Zeroes the 64 coefficients of a block with stores of the transforms' vector width (a string store
/// costs more to start than the block takes, and its bytes cannot be forwarded to the vector loads).
void clear_block(int32_t* block);

/// An 8 x 8 block of samples (rows `stride` bytes apart) level-shifted into block (natural order). Built
/// with the transform's vector width, so that the transform reads back whole stored vectors.
void load_samples(const uint8_t* src, int stride, int32_t* block);

/// The inverse of load_samples: the 64 values of block (natural order) shifted by 128 and saturated to
/// 0..255, into an 8 x 8 area of rows `stride` bytes apart.
void store_samples(const int32_t* block, uint8_t* dst, int stride);

/// Doubles a row of samples: dst[x] = src[x / 2] for x below width. Works from the end, so dst may be
/// src itself (a row expanded over its own samples).
void double_samples(const uint8_t* src, uint8_t* dst, int width);

/// One row of 2 x 2 cell means: dst[x] = (the four samples of the cell at column 2x of the row at cells
/// and of the row `stride` bytes after it) >> 2, for x below outW. dst may lie at or before cells on the
/// same row (an in-place reduction): each output is written only after the cells at and before it are
/// read.
void average_cells_2x2(const uint8_t* cells, int stride, uint8_t* dst, int outW);

/// The three channels of `width` interleaved pixels into three planes.
void split_channels(const uint8_t* line, uint8_t* c0, uint8_t* c1, uint8_t* c2, int width);
/// Three planes of `width` samples into interleaved pixels.
void join_channels(const uint8_t* c0, const uint8_t* c1, const uint8_t* c2, uint8_t* line, int width);

} // namespace rst_jpeg_kernels
