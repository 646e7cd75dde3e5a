// DIB pixels for StretchDIBits. Uncompressed rows are read where they lie, a row at a time into
// COLORREFs (the layout is chosen once, in open). Run-length DIBs follow the BMP format's RLE8
// and RLE4 encodings: a pair (n, c) gives n pixels of c (RLE4: the two nibbles of c in turn); an
// escape 0 followed by 0 ends the line, 1 ends the bitmap, 2 moves right and up by the next two
// bytes, and 3 to 255 starts that many literal pixels padded to a 16-bit boundary. The first row
// decoded is the bottom one.

#include "platform/ui/DibPixels_internal.h"

#include "platform/ui/UiConstants.h"

#include <algorithm>
#include <cstring>

namespace sdui {

namespace {

// The largest sides read, and the most pixels a run-length picture may expand to.
constexpr int kMaxDibSide = 65535;
constexpr int64_t kMaxRunLengthPixels = int64_t{1} << 26;

uint32_t dibLoad32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

} // namespace

DibPixels::Channel DibPixels::channelOf(uint32_t mask) {
    Channel c;
    if (mask == 0)
        return c;
    while ((mask & 1u) == 0) {
        mask >>= 1;
        ++c.shift;
    }
    while ((mask & 1u) != 0) {
        mask >>= 1;
        ++c.bits;
    }
    return c;
}

uint8_t DibPixels::widen(uint32_t value, int bits) {
    if (bits <= 0)
        return 0;
    if (bits >= 8)
        return static_cast<uint8_t>(value >> (bits - 8));
    uint32_t top = value << (8 - bits); // the value in the top bits of a byte
    uint32_t out = top;
    for (int s = bits; s < 8; s += bits)
        out |= top >> s;
    return static_cast<uint8_t>(out);
}

uint32_t DibPixels::colorOf(unsigned index) const {
    if (index >= colorCount_)
        return 0;
    const RGBQUAD& q = colors_[index];
    return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

bool DibPixels::open(const BITMAPINFO* info, const void* bits) {
    if (info == nullptr || bits == nullptr)
        return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biWidth > kMaxDibSide || h.biHeight == 0 ||
        h.biHeight < -kMaxDibSide || h.biHeight > kMaxDibSide) {
        return false;
    }
    header_ = &h;
    bits_ = static_cast<const uint8_t*>(bits);
    width_ = h.biWidth;
    height_ = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    bottomUp_ = h.biHeight > 0;
    bitCount_ = h.biBitCount;
    stride_ = ((static_cast<size_t>(width_) * static_cast<size_t>(bitCount_) + 31) / 32) * 4;
    // The colour table follows the header; bit masks take its place (or end a longer header).
    const auto* afterHeader = reinterpret_cast<const uint8_t*>(info) + h.biSize;
    colors_ = reinterpret_cast<const RGBQUAD*>(afterHeader);
    colorCount_ = 0;
    indices_.clear();
    lineRow_ = -1;
    if (bitCount_ <= 8)
        colorCount_ = h.biClrUsed != 0 ? std::min<unsigned>(h.biClrUsed, 1u << bitCount_) : 1u << bitCount_;

    switch (h.biCompression) {
    case BI_RGB:
        switch (bitCount_) {
        case 1:
            layout_ = Layout::Index1;
            break;
        case 4:
            layout_ = Layout::Index4;
            break;
        case 8:
            layout_ = Layout::Index8;
            break;
        case 16:
            layout_ = Layout::Rgb16;
            break;
        case 24:
            layout_ = Layout::Rgb24;
            break;
        case 32:
            layout_ = Layout::Rgb32;
            break;
        default:
            return false;
        }
        break;
    case BI_BITFIELDS: {
        if (bitCount_ != 16 && bitCount_ != 32)
            return false;
        // The three masks lie at byte 40 of the header in every header version.
        const auto* masks = reinterpret_cast<const uint8_t*>(info) + 40;
        red_ = channelOf(dibLoad32(masks));
        green_ = channelOf(dibLoad32(masks + 4));
        blue_ = channelOf(dibLoad32(masks + 8));
        for (const Channel* c : {&red_, &green_, &blue_}) {
            if (c->shift + c->bits > bitCount_)
                return false;
        }
        layout_ = bitCount_ == 16 ? Layout::Masked16 : Layout::Masked32;
        break;
    }
    case BI_RLE8:
    case BI_RLE4: {
        const bool four = h.biCompression == BI_RLE4;
        if (bitCount_ != (four ? 4 : 8) || !bottomUp_ || h.biSizeImage == 0 ||
            static_cast<int64_t>(width_) * height_ > kMaxRunLengthPixels) {
            return false;
        }
        if (!decodeRunLength(bits_, h.biSizeImage, four))
            return false;
        layout_ = Layout::Index8;
        break;
    }
    default:
        return false;
    }
    line_.assign(static_cast<size_t>(width_), 0);
    return true;
}

bool DibPixels::decodeRunLength(const uint8_t* data, size_t size, bool fourBits) {
    indices_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0);
    int x = 0;
    int y = height_ - 1; // rows from the top; the first decoded row is the bottom one
    // Pixels past the right edge are dropped; x stops at the edge, so that no run of data can
    // carry it further.
    auto set = [&](unsigned index) {
        if (x >= width_)
            return;
        indices_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)] =
            static_cast<uint8_t>(index);
        ++x;
    };
    size_t p = 0;
    while (p + 1 < size && y >= 0) {
        const unsigned count = data[p], value = data[p + 1];
        p += 2;
        if (count > 0) {
            // Encoded mode: `count` pixels of one index, or of two alternating nibbles.
            for (unsigned i = 0; i < count; ++i)
                set(fourBits ? ((i & 1u) ? (value & 15u) : (value >> 4)) : value);
            continue;
        }
        switch (value) {
        case 0: // end of line
            x = 0;
            --y;
            break;
        case 1: // end of bitmap
            return true;
        case 2: // delta: right and up
            if (p + 1 >= size)
                return true;
            x = std::min(width_, x + data[p]);
            y -= data[p + 1];
            p += 2;
            break;
        default: { // absolute mode: `value` literal pixels, padded to a 16-bit boundary
            const size_t bytes = fourBits ? (value + 1) / 2 : value;
            const size_t padded = (bytes + 1) & ~size_t{1};
            if (p + bytes > size)
                return true; // the data ends inside the literal run: what came before stands
            for (unsigned i = 0; i < value; ++i) {
                const unsigned byte = data[p + (fourBits ? i / 2 : i)];
                set(fourBits ? ((i & 1u) ? (byte & 15u) : (byte >> 4)) : byte);
            }
            p += padded;
            break;
        }
        }
    }
    return true;
}

const uint32_t* DibPixels::row(int row) {
    if (row == lineRow_)
        return line_.data();
    lineRow_ = row;
    uint32_t* out = line_.data();
    if (!indices_.empty()) {
        const uint8_t* in = &indices_[static_cast<size_t>(row) * static_cast<size_t>(width_)];
        for (int x = 0; x < width_; ++x)
            out[x] = colorOf(in[x]);
        return out;
    }
    const int stored = bottomUp_ ? height_ - 1 - row : row;
    const uint8_t* in = bits_ + static_cast<size_t>(stored) * stride_;
    switch (layout_) {
    case Layout::Index1:
        for (int x = 0; x < width_; ++x)
            out[x] = colorOf((in[x >> 3] >> (7 - (x & 7))) & 1u);
        break;
    case Layout::Index4:
        for (int x = 0; x < width_; ++x)
            out[x] = colorOf((x & 1) ? (in[x >> 1] & 15u) : (in[x >> 1] >> 4));
        break;
    case Layout::Index8:
        for (int x = 0; x < width_; ++x)
            out[x] = colorOf(in[x]);
        break;
    case Layout::Rgb16: // 5-5-5, the top bit unused
        for (int x = 0; x < width_; ++x) {
            const uint32_t v = static_cast<uint32_t>(in[2 * x]) | static_cast<uint32_t>(in[2 * x + 1]) << 8;
            out[x] = RGB(widen((v >> 10) & 31u, 5), widen((v >> 5) & 31u, 5), widen(v & 31u, 5));
        }
        break;
    case Layout::Rgb24:
        for (int x = 0; x < width_; ++x)
            out[x] = RGB(in[3 * x + 2], in[3 * x + 1], in[3 * x]);
        break;
    case Layout::Rgb32:
        for (int x = 0; x < width_; ++x)
            out[x] = RGB(in[4 * x + 2], in[4 * x + 1], in[4 * x]);
        break;
    case Layout::Masked16:
    case Layout::Masked32: {
        const int bytes = layout_ == Layout::Masked16 ? 2 : 4;
        auto channel = [](uint32_t v, const Channel& c) {
            return widen(c.bits >= 32 ? v : (v >> c.shift) & ((1u << c.bits) - 1u), c.bits);
        };
        for (int x = 0; x < width_; ++x) {
            const uint8_t* px = in + static_cast<size_t>(x) * static_cast<size_t>(bytes);
            const uint32_t v = bytes == 2 ? (static_cast<uint32_t>(px[0]) | static_cast<uint32_t>(px[1]) << 8)
                                          : dibLoad32(px);
            out[x] = RGB(channel(v, red_), channel(v, green_), channel(v, blue_));
        }
        break;
    }
    }
    return out;
}

} // namespace sdui
