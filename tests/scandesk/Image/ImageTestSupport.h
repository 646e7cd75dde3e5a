#pragma once
// Builders of small image data blocks for the image tests.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "scandesk/Common/ComMem.h"
#include "scandesk/Image/CComImage.h"
#include "scandesk/Image/CImageData.h"

inline ImageFormat Format(int32_t type, int32_t bytesPerRow, int32_t bytesPerPixel = 1,
                          int32_t sampleOffset = 1, PaletteRecord* palette = nullptr) {
    return ImageFormat{type, bytesPerRow, bytesPerPixel, sampleOffset, palette};
}

/// A block covering a whole width x rows image, holding the given row bytes.
inline std::unique_ptr<CImageData> Block(const ImageFormat& format, int32_t width, int32_t rows,
                                         const std::vector<uint8_t>& bytes) {
    auto block = std::make_unique<CImageData>(ImageBounds{width, rows, 0, 0, width, rows}, 0);
    block->Allocate(format);
    std::memcpy(block->GetBuffer(), bytes.data(), bytes.size());
    return block;
}

/// The bytes of the block's rows (bytes per row each).
inline std::vector<uint8_t> RowBytes(const CImageData& block) {
    ImageFormat f;
    block.GetFormat(&f);
    const auto* p = static_cast<const uint8_t*>(block.GetBuffer());
    return std::vector<uint8_t>(p, p + static_cast<size_t>(f.bytesPerRow) * block.Rows());
}

/// Writes a width x height picture of `samples` bytes a pixel (rows top-down, packed) through the
/// image's header at dpi x dpi and its rows, in blocks of blockRows rows, into the file.
inline void WriteImageRows(CComImage& image, CComFile* file, int32_t type, int32_t width, int32_t height,
                           int32_t samples, const uint8_t* pixels, int32_t dpi, int32_t blockRows) {
    const int32_t resolution[2] = {dpi * 65536, dpi * 65536};
    image.WriteHeader(file, {0, 0, width, height}, type, resolution, nullptr);
    const int32_t rowBytes = width * samples;
    for (int32_t top = 0; top < height; top += blockRows) {
        const int32_t rows = std::min(blockRows, height - top);
        CImageData block({width, height, 0, top, width, top + rows}, 0);
        block.Allocate({type, rowBytes, samples, 1, nullptr});
        std::memcpy(block.GetBuffer(), pixels + static_cast<size_t>(top) * rowBytes,
                    static_cast<size_t>(rows) * rowBytes);
        image.WriteRows(&block);
    }
    image.EndRows();
}

template <typename F> unsigned long ThrownCode(F&& f) {
    try {
        f();
    } catch (unsigned long code) {
        return code;
    }
    return 0;
}
