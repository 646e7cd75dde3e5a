#pragma once
// Scan buffer: a ring of rows with replicated margins through which the row-by-row
// stages of the segmentation pass their data. Producers write rows in sequence,
// consumers read rows still in the ring; rows and columns outside the image read as
// the nearest edge row or pixel (32 margin words on each side).

#include "compactpdf/src/SState.h"

#include <cstdint>
#include <cstdio>

struct SPBuf {
    int wordType; // 1 byte, 2 16-bit, 4 32-bit words
    int writer;
    const char* photometry;
    int samples;
    int bits;
    int width;
    int height;
    int pixelsPerWord;
    int interleaved; // all samples of a pixel share one word
    int lineBytes;
    int firstKept;
    int lastWritten;
    int lastMargin;
    int rowsKept;
    int wordsPerRow;
    int stride; // words per row slot: wordsPerRow + 64
    unsigned char* words;
    FILE* dump; // raster dump, or null
    int dumpIsStdout;
    unsigned char* dumpLine;
    char* name;
    SState* ctx;
};

constexpr int kSPBufMargin = 32;

/// Opens a buffer; null (with an informational note) when the word cannot hold the
/// pixels or there are more than 4 samples. With a base name the rows are also written
/// to the raster dump named by base name and suffix (".int" appended; the base name "-"
/// dumps nothing) as they leave the ring; a dump that cannot be opened takes the
/// error exit.
SPBuf* SPBuf_OpenOut(SState* ctx, int wordType, const char* baseName, const char* suffix, int pixelsPerWord,
                     int rowsKept, const char* photometry, const void* valueTable, int bits, int width,
                     int height);
/// Row y of sample s to be written (byte words); error exit when out of image, out of
/// sequence or already gone from the ring.
unsigned char* SPBuf_DstScanUCh(SPBuf* buf, int y, int s);
uint32_t* SPBuf_DstScanInt(SPBuf* buf, int y, int s);
/// Row y of sample s to read; rows outside the image give the edge row. Error exit for
/// rows that left the ring or are not yet written.
unsigned char* SPBuf_SrcScanUCh(SPBuf* buf, int y, int s);
uint32_t* SPBuf_SrcScanInt(SPBuf* buf, int y, int s);
/// Warns about incomplete use and frees the buffer. Returns null.
SPBuf* SPBuf_Close(SPBuf* buf);
