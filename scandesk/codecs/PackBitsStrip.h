#pragma once
// PackBits coding of TIFF strips (TIFF 6.0, section 9): rows are coded separately, runs of two or
// more equal bytes become replicate pieces and everything else literal pieces of at most 128
// bytes. The header byte 0x80 is never written.

#include <cstdint>

class CComFile;

/// Codes `fill` bytes of `data`, cut into rows of `rowBytes` (a last partial row is coded as it
/// is), into `file` at its position. File failures pass on as the file's exceptions.
void WritePackBitsStrip(CComFile& file, const uint8_t* data, uint32_t fill, uint32_t rowBytes);
