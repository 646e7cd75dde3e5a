#pragma once
// The changing-element search of the bilevel writer (FaxWrite.cpp), open to its tests: the fast search
// and the plain one, written as ITU-T T.6 2.2.2 defines the element, give the same answer for every row.

/// First x >= start (x < width) whose colour differs from the pixel before it (white before the row);
/// width when there is none. Rows are packed most significant bit first and readable up to byte
/// (width + 7) / 8 - 1; bits past the width are never taken for pixels.
int FaxW_NextChange(const unsigned char* row, int start, int width);
int FaxW_NextChangePlain(const unsigned char* row, int start, int width);
