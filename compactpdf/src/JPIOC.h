#pragma once
// Byte and bit output of the JPEG encoder: entropy bits with 0xFF stuffing and the
// marker segments of ITU-T T.81 B.2.

#include "compactpdf/src/JPEGC.h"

void JPIOC_PutBits(JPEGCCoder* coder, uint32_t bits, int length);
/// Pads the bit buffer to a byte with 1 bits (T.81 F.1.2.3).
void JPIOC_FlushBits(JPEGCCoder* coder);
void JPIOC_PutMarker(JPEGCCoder* coder, int marker);
void JPIOC_PutHeaders(JPEGCCoder* coder);
/// T.81 Figure A.6: natural index of each zigzag position.
const int* JPIOC_Zigzag();
