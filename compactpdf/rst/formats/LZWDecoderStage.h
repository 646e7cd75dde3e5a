#pragma once

#include "compactpdf/rst/framework/RillowStream.h"
#include "compactpdf/rst/framework/VantleStage.h"

#include <cstdint>

/// Which container the LZW code comes in, and so how the code width grows and how bytes are fetched.
enum class LZWVariant : int32_t {
    /// GIF: code in data sub-blocks (a length byte, then that many bytes, a length 0 ends them); the width
    /// grows when the next free code reaches 2^width.
    GIF = 0,
    /// TIFF compression 5: code as a plain byte stream; the width grows one code early (at 2^width - 1).
    TIFF = 1,
};

/// Bit order of codes within the bytes.
enum class LZWBitOrder : int32_t {
    MSB_FIRST = 0,
    LSB_FIRST = 1,
};

/// The LZW decoder stage shared by the GIF reader and the TIFF strip reader: a pull stage (VantleStage
/// contract) whose info callback answers `info` with the height replaced by the lines delivered and whose
/// read callback fills one line of lineBytes bytes.
///
/// Method: the dictionary of 4096 entries holds a prefix code and a suffix byte per entry; the roots
/// 0 .. 2^m - 1 stand for themselves, 2^m is the clear code and 2^m + 1 the end code. A code's string is
/// produced by following prefixes down to a root, pushing each suffix on a stack that the line reads then
/// pop. Codes are 3 (m = 1) or m + 1 bits wide at first and at most 12.
///
/// A full table without a clear code keeps decoding with the table as it stands (a GIF encoder may defer
/// its clear code); an end code, a code beyond the next free one, or the end of the bytes ends the data, and
/// a line that the data does not complete fails with INVALID_DATA (no partial line is delivered as good).
///
/// The first firstLine lines are decoded and dropped at construction; the stage then delivers
/// min(lineCount, info.height - firstLine) lines and answers 0 for reads past them. A negative first line or
/// a line count below 1 gives a status stub of INVALID_PARAM, minimum code sizes outside 1..8 or lineBytes
/// below 1 INVALID_DATA, memory NOT_ENOUGH_MEMORY. The stream is not owned.
VantleStage* rstCreateLZWDecoder(RillowStream* stream, int32_t firstLine, int32_t lineCount,
                                 const VantleImageInfo& info, int32_t lineBytes, int32_t minCodeSize,
                                 LZWVariant variant, LZWBitOrder bitOrder);
