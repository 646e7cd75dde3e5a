#pragma once

#include <cstdint>

/// How a colour JBIG (ITU-T T.43) image is split into bit planes: its mode, its components and their
/// depths, whether the planes are Gray-coded (ITU-T T.43 modes 32 and 48), and the stage pixel-type
/// word of its pixels.
class JBIGT43Layout {
public:
    /// The layout of a mode and the depths of its kind-0 segment; ok() false for a mode this coder does
    /// not serve or depths it cannot hold.
    static JBIGT43Layout of_mode(int mode, const uint8_t depths[3]);

    bool ok() const { return components > 0; }
    /// Bits of one pixel in the planes.
    int bits_per_pixel() const;
    /// Bits of one pixel of a merged line: the planes' bits in the one-bit modes, else a byte a component.
    int output_bits_per_pixel() const;

    /// Splits one pixel line (bits_per_pixel() bits a pixel, most significant first) of width pixels
    /// into row bytes of every plane (planes[p] + rowOffset, (width + 7) / 8 bytes each).
    void split(const uint8_t* line, int32_t width, uint8_t* const* planes, int64_t rowOffset) const;
    /// Merges the row of every plane into one pixel line of output_bits_per_pixel() bits a pixel; a last
    /// partial byte is left-aligned. In the modes of several bits a component each component becomes one
    /// byte: palette indexes (modes 16 and 17) as they are, gray and Lab samples (modes 32 and 48)
    /// Gray-decoded and scaled from their depth to 8 bits. False when an index is above 255: it names an
    /// entry past the 256 the delivered colour map holds, and no byte can carry it (the line is then
    /// incomplete and must not be delivered).
    bool merge(uint8_t* const* planes, int64_t rowOffset, int32_t width, uint8_t* line) const;

    int mode = -1;
    int components = 0;
    int depths[4] = {0, 0, 0, 0};
    int planes = 0;
    bool gray_code = false;
    int32_t pixel_type = 0; ///< of the merged lines

private:
    bool merge_bytes(uint8_t* const* planes, int64_t rowOffset, int32_t width, uint8_t* line) const;
};
