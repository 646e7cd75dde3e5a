/*
 * Turns an uncompressed Windows bitmap, with or without its file header, into top-down rows of
 * COLORREF pixels. `decode` finds the info header, checks the fields it relies on, works out where
 * palette and rows lie, and allocates the pixels only once both are known to fit the data. No
 * state is kept between calls, and a failed check returns false with the reason in `error`.
 */
#include "platform/ui/BmpReader.h"

namespace sdui {
namespace {

constexpr int kMaxSide = 16384;

uint32_t le32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

} // namespace

// The picture is built in a local and moved into `out` last, so a failure, even at a late pixel,
// leaves `out` as it was.
bool BmpReader::decode(const uint8_t* data, size_t size, DecodedBitmap& out, std::string& error) {
    if (data == nullptr) {
        error = "no data";
        return false;
    }
    size_t base = 0; // start of the info header
    size_t pixelOffset = 0;
    bool fileHeader = size >= 2 && data[0] == 'B' && data[1] == 'M';
    if (fileHeader) {
        if (size < 14) {
            error = "file header: 14 bytes expected, found " + std::to_string(size);
            return false;
        }
        pixelOffset = le32(data + 10);
        base = 14;
    }
    // `base` is 14 only when 14 bytes are present, so this subtraction cannot wrap.
    if (size - base < 40) {
        error = "info header: 40 bytes expected, found " + std::to_string(size - base);
        return false;
    }
    const uint8_t* h = data + base;
    uint32_t headerSize = le32(h);
    int32_t width = static_cast<int32_t>(le32(h + 4));
    int32_t rawHeight = static_cast<int32_t>(le32(h + 8));
    uint16_t planes = le16(h + 12);
    uint16_t bpp = le16(h + 14);
    uint32_t compression = le32(h + 16);
    uint32_t colorsUsed = le32(h + 32);
    if (headerSize < 40 || headerSize > size - base) {
        error = "info header size " + std::to_string(headerSize) + " does not fit the data";
        return false;
    }
    if (planes != 1 || (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32)) {
        error = "bits per pixel " + std::to_string(bpp) + " with " + std::to_string(planes) +
                " planes is not supported";
        return false;
    }
    if (compression != 0 && !(compression == 3 && bpp == 32)) {
        error = "compression " + std::to_string(compression) + " is not supported";
        return false;
    }
    // This value has no positive counterpart in 32 bits, so it must go before the sign is dropped
    // below.
    if (rawHeight == INT32_MIN) {
        error = "height out of range";
        return false;
    }
    bool topDown = rawHeight < 0;
    int32_t height = topDown ? -rawHeight : rawHeight;
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
        error = "size " + std::to_string(width) + " x " + std::to_string(height) + " is outside 1 to 16384";
        return false;
    }
    // Zero colours used means a full palette, for example 16 entries at 4 bits.
    size_t paletteEntries = bpp <= 8 ? (colorsUsed != 0 ? colorsUsed : (size_t{1} << bpp)) : 0;
    if (paletteEntries > (size_t{1} << (bpp <= 8 ? bpp : 0)) && bpp <= 8) {
        error =
            "palette of " + std::to_string(paletteEntries) + " colours for " + std::to_string(bpp) + " bits";
        return false;
    }
    // With compression 3 a 40-byte header is followed by three 4-byte colour masks, which are
    // stepped over.
    size_t paletteStart = base + headerSize + (compression == 3 && headerSize == 40 ? 12 : 0);
    if (paletteStart > size || (size - paletteStart) / 4 < paletteEntries) {
        error = "palette runs past the end of the data";
        return false;
    }
    if (!fileHeader)
        pixelOffset = paletteStart + paletteEntries * 4;
    // Rows are padded to 4 bytes: 10 pixels at 24 bits are 240 bits, (240 + 31) / 32 = 8 words, so
    // 32 bytes.
    size_t stride = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
    // Dividing keeps the file's numbers out of a product. The stride is at least 4 here because
    // the width is at least 1.
    if (pixelOffset > size || (size - pixelOffset) / stride < static_cast<size_t>(height)) {
        error = "pixel rows need " + std::to_string(stride * static_cast<size_t>(height)) + " bytes, found " +
                std::to_string(pixelOffset > size ? 0 : size - pixelOffset);
        return false;
    }
    std::vector<uint32_t> palette(paletteEntries);
    for (size_t i = 0; i < paletteEntries; ++i) {
        const uint8_t* q = data + paletteStart + 4 * i; // blue, green, red, reserved
        palette[i] = (static_cast<uint32_t>(q[0]) << 16) | (static_cast<uint32_t>(q[1]) << 8) | q[2];
    }
    DecodedBitmap result;
    result.width = width;
    result.height = height;
    result.bitsPerPixel = bpp;
    result.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int32_t row = 0; row < height; ++row) {
        // Bottom-up data stores the last row first, so output row 0 of a 5-row picture reads
        // stored row 4.
        const uint8_t* src =
            data + pixelOffset + stride * static_cast<size_t>(topDown ? row : height - 1 - row);
        uint32_t* dst = &result.pixels[static_cast<size_t>(row) * static_cast<size_t>(width)];
        for (int32_t x = 0; x < width; ++x) {
            uint32_t c = 0;
            if (bpp <= 8) {
                size_t bit = static_cast<size_t>(x) * bpp;
                // The leftmost pixel sits in the high bits. At 4 bits, x = 3 gives bit 12: byte 1,
                // shifted by 8 - 4 - 4 = 0, the low half.
                unsigned index = (src[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                if (index >= paletteEntries) {
                    error = "pixel " + std::to_string(x) + "," + std::to_string(row) + " names colour " +
                            std::to_string(index) + " of a palette of " + std::to_string(paletteEntries);
                    return false;
                }
                c = palette[index];
            } else {
                const uint8_t* p = src + static_cast<size_t>(x) * (bpp / 8);
                c = (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) |
                    p[2]; // BGR to COLORREF
            }
            dst[x] = c;
        }
    }
    out = std::move(result);
    return true;
}

} // namespace sdui
