#pragma once
// Reading the pixels of a device-independent bitmap for StretchDIBits: the layouts of the BMP
// format, uncompressed (1, 4 and 8 bits through the colour table; 16 bits as 5-5-5; 24 and 32
// bits), with bit fields (16 and 32 bits, any contiguous masks) and run-length encoded (RLE8 and
// RLE4, bottom-up only).

#include "platform/base/WinGdiTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sdui {

class DibPixels {
public:
    /// Checks the header and prepares reading; false for a layout or size it does not read. A
    /// run-length DIB is decoded here, within the header's image size (biSizeImage, which must
    /// not be 0); pixels its escapes skip, and rows after its end, take colour index 0.
    bool open(const BITMAPINFO* info, const void* bits);
    int width() const { return width_; }
    int height() const { return height_; }
    /// Row `row` (0 = the top of the picture) as COLORREFs, `width()` of them. The pointer is
    /// valid until the next call.
    const uint32_t* row(int row);

private:
    enum class Layout { Index1, Index4, Index8, Rgb16, Rgb24, Rgb32, Masked16, Masked32 };
    struct Channel {
        int shift = 0; // position of the mask's lowest bit
        int bits = 0;  // width of the mask
    };
    static Channel channelOf(uint32_t mask);
    /// A channel value widened to 8 bits by repeating its bits (5 bits: v << 3 | v >> 2).
    static uint8_t widen(uint32_t value, int bits);
    bool decodeRunLength(const uint8_t* data, size_t size, bool fourBits);
    uint32_t colorOf(unsigned index) const;

    const BITMAPINFOHEADER* header_ = nullptr;
    const uint8_t* bits_ = nullptr;
    const RGBQUAD* colors_ = nullptr;
    unsigned colorCount_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool bottomUp_ = true;
    size_t stride_ = 0;
    int bitCount_ = 0;
    Layout layout_ = Layout::Index8;
    Channel red_, green_, blue_;
    std::vector<uint8_t> indices_; // decoded run-length pictures: one index a pixel, rows top-down
    std::vector<uint32_t> line_;
    int lineRow_ = -1;
};

} // namespace sdui
