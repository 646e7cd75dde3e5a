#pragma once
// The libpng calls that may end in a libpng error. libpng leaves an error by longjmp to the caller's jump
// point; these functions hold that jump point in C, so that no C++ frame lies between a setjmp and its
// longjmp. Each answers what happened instead.

#include "compactpdf/rst/formats/PngSource_internal.h"

#include <png.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/// Makes libpng's structures reading from source (kept by the caller while libpng reads), with the error
/// handler (which jumps back) and the warning handler (which lets libpng go on: its warnings are benign by
/// definition). Answers 0 when libpng could not make its structures.
int sd_png_create(png_structp* png, png_infop* info, struct SdPngSource* source);

/// Reads the header chunks and sets the transformations up, then png_read_update_info; *storedDepth is the
/// file's own bit depth (the info structure gives the transformed one afterwards). Answers 1, or -12 when
/// libpng failed while reading the header chunks, -3 when the stored rows (with their filter bytes) would
/// be more than maxStoredBytes, -14 when libpng failed in the set-up after the header chunks. No chunk may
/// ask libpng for more than fileBytes (the bytes the file holds), and text chunks are skipped unread.
int sd_png_read_header(png_structp png, png_infop info, int* storedDepth, double maxStoredBytes,
                       size_t fileBytes);

/// png_read_row into row; 1, or 0 when libpng failed.
int sd_png_read_row(png_structp png, png_bytep row);

/// png_read_image into rows; 1, or 0 when libpng failed.
int sd_png_read_image(png_structp png, png_bytepp rows);

#ifdef __cplusplus
}
#endif
