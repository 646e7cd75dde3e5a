#pragma once
// A JPEG image inside a J6I camera file (image type 3): a 64-byte header and a 10-byte date
// record in front of a JFIF image. All numbers of the header are big-endian.
//
//   0   0x80, 0x3E, "DSCIM", 0, 1, seven 0 bytes      16  "VIDEO1", 24 zero bytes
//   46  1, 0, (1 for 240 rows, 0 for 480), 1, six 0 bytes
//   56  offset of the JPEG data (74 when written)     60  74 + width x height x 3
//   64  date record: 0x81, 0xFF, 0, 0, then year modulo 100, month, day, hour, minute, second,
//       each two decimal digits in one byte
//   74  the JPEG image
//
// Reading uses only the JPEG offset. Writing makes RGB images of 768 x 240 or 768 x 480 pixels.
// Failures: -3550 for a header that cannot be read or a JPEG offset outside the file, and for an
// image this format cannot hold; the JPEG class's failures pass on.

#include <cstdint>

#include "scandesk/Image/CJPEGImage.h"

/// The 64-byte header and date record of a J6I file for an image of width x height pixels taken
/// at the given local time (year, month 1-12, day, hour, minute, second).
void J6I_BuildHeader(uint8_t out[74], int32_t width, int32_t height, const int32_t dateTime[6]);

class CJ6IImage : public CJPEGImage {
public:
    static constexpr int32_t kHeaderBytes = 64;
    static constexpr int32_t kJpegOffset = 74;

    CJ6IImage(int32_t resolutionX, int32_t resolutionY);

    int GetType() override { return kTypeJ6i; }
    /// Reads the header and the JPEG at its offset. A closed file is opened for the call and
    /// closed again.
    void ReadHeader(CComFile* file) override;
    /// Writes the header and date record (local time) and starts the JPEG at offset 74. Only
    /// pixel type 7 at 768 x 240 or 768 x 480 is accepted (-3550 otherwise).
    void WriteHeader(CComFile* file, const ImageRect& rect, int32_t pixelType, const int32_t resolution[2],
                     PaletteRecord* palette) override;
    /// As the JPEG image's; a file closed since the header was read is opened for the call and
    /// decoding starts again from the header.
    void ReadRows(CImageData* block) override;
};
