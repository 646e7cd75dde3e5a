#pragma once
// Storing a JPEG-coded image, held in a memory file, as another JPEG image's JFIF extension
// thumbnail.

#include <cstdint>

class CComImage;
class CJPEGImage;

/// Writes the coded bytes of `coded` (an image whose file is a memory file, after EndRows) into
/// `target`'s file as a JFIF extension of coding 16 (thumbnail coded with JPEG): the coded size
/// rounded up to a multiple of 4, padded with 0xFF bytes up to `padLength` when that is larger.
/// The bytes are copied out of the memory file first, so neither the rounding nor the padding
/// reads or writes past what the file holds. `target`'s file is opened for reading and writing for
/// the call (reopened when it is open, and then left open). Answers the bytes inserted;
/// CJPEGImage::WriteThumbnail's failures pass on.
int32_t WriteJpegThumbnail(CJPEGImage* target, CComImage* coded, int32_t padLength, uint8_t width,
                           uint8_t height);
