#pragma once
// Bilevel writer of the layer masks: ITU-T T.6 two-dimensional coding (compression 4)
// and T.4 one-dimensional coding (compression 3). Rows are packed most significant
// bit first; a set bit is black.

#include "compactpdf/src/SState.h"

#include <cstdio>

struct FaxWriter {
    FILE* file;
    int width;
    int length; // image height in rows
    int lineBytes;
    int compression; // 3 or 4
    int rowEnd;      // T.4: 3 EOL after each row, 2 byte-align each row
    int rtc;         // T.4: RTC at the end of each call
    int row;         // rows coded so far
    int firstCall;
    unsigned char* ref; // T.6 reference row
    unsigned char* out;
    int outUsed;
    int outCapacity;
    int growth;
    uint32_t bitBuf;
    int bitCount;
    SState* ctx;
};

/// Writer for one image of width x height pixels with rows of lineBytes bytes.
FaxWriter* FaxWOpen(SState* ctx, int width, int height, int lineBytes, int compression);
/// Codes `count` rows of lineBytes bytes each.
void FaxComp(FaxWriter* fax, const unsigned char* rows, int count);
/// Ends the image (EOFB for T.6) and hands the coded bytes in a new pool-0 block.
/// Error exit when fewer rows than the height were coded.
void FaxCompFinish(FaxWriter* fax, unsigned char** bytes, int* count);
/// Frees the writer. Returns null.
FaxWriter* FaxWClose(FaxWriter* fax);
