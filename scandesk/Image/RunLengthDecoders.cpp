// Run-length decoders: the BMP RLE4/RLE8 token walk and PackBits.
//
// One walker serves every RLE row function: it reads tokens until an end-of-row or end-of-bitmap
// escape and hands each pixel, with its column, to a sink that stores it when it falls inside the
// sink's window. Pixel columns count up without limit, but a sink never writes outside its window,
// and the walker never reads at or past the end of the data.

#include "scandesk/Image/RunLengthDecoders.h"

#include <cstring>

namespace {

// Bytes an absolute run of n pixels occupies, padded to 16 bits.
int32_t RleAbsoluteBytes(int32_t n, int kind) {
    return kind == kRleKind4 ? ((n + 1) / 2 + 1) / 2 * 2 : (n + 1) & ~1;
}

// Walks one row; `sink(column, pixel)` receives every pixel. A delta escape ends the row when
// `deltaEndsRow`, else it is an absolute run of two pixels.
template <typename Sink>
const uint8_t* RleWalkRow(const uint8_t* p, const uint8_t* end, int kind, bool deltaEndsRow, Sink&& sink) {
    int32_t x = 0;
    while (end - p >= 2) {
        const uint8_t n = p[0];
        const uint8_t v = p[1];
        p += 2;
        if (n > 0) {
            for (int32_t k = 0; k < n; ++k, ++x) {
                const uint8_t pixel = kind == kRleKind4 ? ((k & 1) ? (v & 15) : (v >> 4)) : v;
                sink(x, pixel);
            }
            continue;
        }
        if (v == 0 || v == 1)
            return p;
        if (v == 2 && deltaEndsRow)
            return p;
        // Absolute run of v pixels.
        const int32_t bytes = RleAbsoluteBytes(v, kind);
        const int32_t available = end - p < bytes ? static_cast<int32_t>(end - p) : bytes;
        const int32_t pixels =
            kind == kRleKind4 ? (available * 2 < v ? available * 2 : v) : (available < v ? available : v);
        for (int32_t k = 0; k < pixels; ++k, ++x) {
            const uint8_t pixel = kind == kRleKind4 ? ((k & 1) ? (p[k / 2] & 15) : (p[k / 2] >> 4)) : p[k];
            sink(x, pixel);
        }
        p += available;
        if (available < bytes)
            return end;
    }
    return end;
}

void RleStoreNibble(uint8_t* out, int32_t index, uint8_t pixel) {
    uint8_t& b = out[index >> 1];
    b = (index & 1) ? static_cast<uint8_t>((b & 0xF0) | pixel)
                    : static_cast<uint8_t>((b & 0x0F) | (pixel << 4));
}

} // namespace

const uint8_t* RleSkipRow(const uint8_t* data, const uint8_t* end, int kind) {
    if (kind != kRleKind4 && kind != kRleKind8)
        return data;
    return RleWalkRow(data, end, kind, false, [](int32_t, uint8_t) {});
}

const uint8_t* RleSkipRows(const uint8_t* data, const uint8_t* end, int32_t rows, int kind) {
    for (int32_t i = 0; i < rows && data < end; ++i)
        data = RleSkipRow(data, end, kind);
    return data;
}

bool RleEndsBitmap(const uint8_t* data, const uint8_t* position) {
    return position - data >= 2 && position[-2] == 0 && position[-1] == 1;
}

const uint8_t* Rle4DecodeRow(const uint8_t* data, const uint8_t* end, uint8_t* out, int32_t width) {
    if (width <= 0)
        return RleSkipRow(data, end, kRleKind4);
    std::memset(out, 0, static_cast<size_t>(width + 1) / 2);
    return RleWalkRow(data, end, kRleKind4, false, [&](int32_t x, uint8_t pixel) {
        if (x < width)
            RleStoreNibble(out, x, pixel);
    });
}

const uint8_t* Rle4DecodeRowWindow(const uint8_t* data, const uint8_t* end, uint8_t* out, int32_t skip,
                                   int32_t count) {
    if (count <= 0 || skip < 0)
        return RleSkipRow(data, end, kRleKind4);
    const int32_t first = skip & ~1;
    std::memset(out, 0, static_cast<size_t>(count + (skip & 1) + 1) / 2);
    return RleWalkRow(data, end, kRleKind4, false, [&](int32_t x, uint8_t pixel) {
        if (x >= skip && x - skip < count)
            RleStoreNibble(out, x - first, pixel);
    });
}

const uint8_t* Rle8DecodeRow(const uint8_t* data, const uint8_t* end, uint8_t* out, int32_t width) {
    if (width > 0)
        std::memset(out, 0, static_cast<size_t>(width));
    return RleWalkRow(data, end, kRleKind8, true, [&](int32_t x, uint8_t pixel) {
        if (x < width)
            out[x] = pixel;
    });
}

const uint8_t* Rle8DecodeRowWindow(const uint8_t* data, const uint8_t* end, uint8_t* out, int32_t skip,
                                   int32_t count) {
    if (count <= 0 || skip < 0)
        return RleSkipRow(data, end, kRleKind8);
    std::memset(out, 0, static_cast<size_t>(count));
    return RleWalkRow(data, end, kRleKind8, false, [&](int32_t x, uint8_t pixel) {
        if (x >= skip && x - skip < count)
            out[x - skip] = pixel;
    });
}

int32_t PackBitsDecode(const uint8_t** in, const uint8_t* end, uint8_t** out, int32_t count) {
    const uint8_t* p = *in;
    uint8_t* q = *out;
    int32_t produced = 0;
    while (produced < count && p < end) {
        const auto n = static_cast<int8_t>(*p++);
        const int32_t left = count - produced;
        if (n >= 0) {
            int32_t run = n + 1;
            const bool cutByInput = end - p < run;
            if (cutByInput)
                run = static_cast<int32_t>(end - p);
            const int32_t stored = run < left ? run : left;
            std::memcpy(q, p, static_cast<size_t>(stored));
            q += stored;
            produced += stored;
            p += run;
            if (cutByInput)
                break;
        } else {
            if (p >= end)
                break;
            const int32_t run = 1 - n;
            const int32_t stored = run < left ? run : left;
            std::memset(q, *p++, static_cast<size_t>(stored));
            q += stored;
            produced += stored;
        }
    }
    *in = p;
    *out = q;
    return produced;
}

int32_t PackBitsDecodeRows(const uint8_t* data, const uint8_t* end, uint8_t* out, int32_t length) {
    return PackBitsDecode(&data, end, &out, length);
}
