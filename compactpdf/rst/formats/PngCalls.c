// The libpng calls that may end in a libpng error, each under its own jump point (see PngCalls_internal.h).
//
// The transformations make every image 1-bit grey, 8-bit grey, 8-bit palette indices or 8-bit RGB: 16-bit
// samples are stripped to 8, 2- and 4-bit samples expanded to 8 (a 1-bit palette image is unpacked to
// indices), alpha is composited on the file's background colour or on white, and the samples are
// gamma-corrected for a display gamma of 2.2. libpng 1.6 wants all of them set before png_read_update_info,
// interlace handling included: png_read_image otherwise warns that it was not turned on.

#include "compactpdf/rst/formats/PngCalls_internal.h"

#include <setjmp.h>

static void on_error(png_structp png, png_const_charp message) {
    (void)message;
    png_longjmp(png, 1);
}

static void on_warning(png_structp png, png_const_charp message) {
    (void)png;
    (void)message;
}

static void read_bytes(png_structp png, png_bytep out, size_t n) {
    struct SdPngSource* source = (struct SdPngSource*)png_get_io_ptr(png);
    const int32_t want = n > INT32_MAX ? INT32_MAX : (int32_t)n;
    if (source->read(source->source, out, want) < want || (size_t)want != n)
        png_error(png, "short read");
}

int sd_png_create(png_structp* png, png_infop* info, struct SdPngSource* source) {
    *png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, on_error, on_warning);
    *info = NULL;
    if (*png == NULL)
        return 0;
    *info = png_create_info_struct(*png);
    if (*info == NULL) {
        png_destroy_read_struct(png, NULL, NULL);
        return 0;
    }
    png_set_read_fn(*png, source, read_bytes);
    return 1;
}

/// The transformations, after the header chunks have been read.
static void set_transformations(png_structp png, png_infop info) {
    const int depth = png_get_bit_depth(png, info);
    const int colourType = png_get_color_type(png, info);
    png_set_strip_16(png);
    if (depth == 2 || depth == 4 || (depth == 1 && colourType == PNG_COLOR_TYPE_PALETTE))
        png_set_packing(png);
    if (depth == 2 || depth == 4)
        png_set_expand(png);

    png_color_16p fileBackground = NULL;
    if (png_get_bKGD(png, info, &fileBackground) != 0 && fileBackground != NULL) {
        png_set_background(png, fileBackground, PNG_BACKGROUND_GAMMA_FILE, 1, 1.0);
    } else {
        png_color_16 white;
        white.index = 0;
        white.red = 255;
        white.green = 255;
        white.blue = 255;
        white.gray = 255;
        png_set_background(png, &white, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
    }

    const double screenGamma = 2.2;
    const double defaultFileGamma = 0.45455;
    int intent = 0;
    double fileGamma = 0.0;
    if (png_get_sRGB(png, info, &intent) != 0)
        png_set_gamma(png, screenGamma, defaultFileGamma);
    else if (png_get_gAMA(png, info, &fileGamma) != 0)
        png_set_gamma(png, screenGamma, fileGamma);
    else
        png_set_gamma(png, screenGamma, defaultFileGamma);

    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE)
        png_set_interlace_handling(png);
}

/// The set-up after the header chunks, under a jump point of its own.
static int set_up(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png)))
        return -14;
    set_transformations(png, info);
    png_read_update_info(png, info);
    return 1;
}

/// Bounds on what libpng may allocate for the chunks before the image data. A chunk cannot hold more bytes
/// than the file: libpng otherwise allocates (and reads into) the length a chunk header announces, 2 GB for
/// a 41-byte file. Text is never used here and is skipped unread, so a long comment costs nothing; the
/// count of ancillary chunks libpng keeps is bounded too.
static void set_limits(png_structp png, size_t fileBytes) {
    static const png_byte kTextChunks[] = {'t', 'E',  'X', 't', '\0', 'z', 'T', 'X',
                                           't', '\0', 'i', 'T', 'X',  't', '\0'};
    const size_t kChunkFloor = 4096;
    png_set_chunk_malloc_max(png, fileBytes < kChunkFloor ? kChunkFloor : fileBytes);
    png_set_chunk_cache_max(png, 128);
    png_set_user_limits(png, 1000000, 1000000);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kTextChunks, 3);
}

int sd_png_read_header(png_structp png, png_infop info, int* storedDepth, double maxStoredBytes,
                       size_t fileBytes) {
    if (setjmp(png_jmpbuf(png)))
        return -12;
    set_limits(png, fileBytes);
    png_read_info(png, info);
    *storedDepth = png_get_bit_depth(png, info);
    // Checked before the set-up, which makes libpng allocate its row buffers.
    if (((double)png_get_rowbytes(png, info) + 1.0) * (double)png_get_image_height(png, info) >
        maxStoredBytes)
        return -3;
    return set_up(png, info);
}

int sd_png_read_row(png_structp png, png_bytep row) {
    if (setjmp(png_jmpbuf(png)))
        return 0;
    png_read_row(png, row, NULL);
    return 1;
}

int sd_png_read_image(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png)))
        return 0;
    png_read_image(png, rows);
    return 1;
}
