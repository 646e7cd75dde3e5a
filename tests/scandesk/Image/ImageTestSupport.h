#pragma once
// Builders of small image data blocks for the image tests.

#include <cstring>
#include <memory>
#include <vector>

#include "scandesk/Common/ComMem.h"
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

template <typename F> unsigned long ThrownCode(F&& f) {
    try {
        f();
    } catch (unsigned long code) {
        return code;
    }
    return 0;
}
