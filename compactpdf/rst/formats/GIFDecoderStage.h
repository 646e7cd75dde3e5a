#pragma once

#include "compactpdf/rst/framework/RillowStream.h"
#include "compactpdf/rst/framework/VantleStage.h"

#include <cstdint>

/// The GIF decoder stage (GIF87a and GIF89a, first image only): a pull stage that delivers the image's rows
/// top to bottom as 8-bit palette indices, one byte per pixel, whatever the order they are stored in
/// (interlaced images are re-ordered). Info answers {width, line count, 8-bit palette (0x80008), 0, 0}; the
/// colour table is had through rstGIFDecoderColourTable.
///
/// Construction parses the header at the stream's position: a stream that does not start with "GIF87a" or
/// "GIF89a" gives a status stub of UNKNOWN_FORMAT (the stream is put back); an image without any colour
/// table, a stray block byte, the end of the data before an image descriptor or inside an extension, a width
/// or height of 0 or below, or an image larger than its remaining bytes could ever decode to give
/// INVALID_DATA; memory NOT_ENOUGH_MEMORY. The stream is not owned and is left little-endian as it was found.
VantleStage* rstCreateGIFDecoder(RillowStream* stream, int32_t firstLine, int32_t lineCount);

/// Colour tables as a GIF stage holds them: 256 reds, then 256 greens, then 256 blues. Entries beyond the
/// table the file gives are black (0, 0, 0), so every 8-bit index has a colour.
struct GIFColourTable {
    uint8_t planes[3][256];
};

/// The table in force for the image of a stage made by rstCreateGIFDecoder; null for a status stub.
const GIFColourTable* rstGIFDecoderColourTable(const VantleStage* stage);

/// The pixel-type word of the image as its header describes it: a two-entry table gives 1 bit, grey (0x48)
/// when entry 0 is black, else reversed grey (0x49); any other table 8-bit palette indices of RGB (0x80008).
/// 0 for a status stub.
int32_t rstGIFDecoderPixelType(const VantleStage* stage);
