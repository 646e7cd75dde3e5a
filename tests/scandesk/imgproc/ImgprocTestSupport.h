#pragma once
// Small images for the image processing tests: plain row-major byte planes, a driver that walks a
// scaler through its bands the way the converters do, and PSNR.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "scandesk/Image/CImageData.h"
#include "scandesk/imgproc/CScaleImage.h"

namespace imgproc_test {

/// width x height pixels of `channels` interleaved byte samples.
struct Picture {
    int32_t width = 0, height = 0, channels = 1;
    std::vector<uint8_t> pixels;
    uint8_t at(int32_t x, int32_t y, int32_t c = 0) const {
        return pixels[(static_cast<size_t>(y) * width + x) * channels + c];
    }
    uint8_t& at(int32_t x, int32_t y, int32_t c = 0) {
        return pixels[(static_cast<size_t>(y) * width + x) * channels + c];
    }
};

/// A picture whose samples follow a smooth pattern with some detail, different per channel.
inline Picture Pattern(int32_t width, int32_t height, int32_t channels, uint32_t seed = 1) {
    Picture p{width, height, channels, std::vector<uint8_t>(static_cast<size_t>(width) * height * channels)};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int32_t c = 0; c < channels; ++c)
                p.at(x, y, c) =
                    static_cast<uint8_t>((x * 37 + y * 91 + c * 53 + seed * 17 + ((x * y) % 7) * 11) & 0xFF);
    return p;
}

inline int32_t PixelTypeOf(int32_t channels) {
    return channels == 1 ? 3 : 7;
}

/// Runs the scaler over the whole picture in output bands of `bandRows` rows spanning the width,
/// reading each band's source rectangle as an image would (outside the picture: zero).
inline Picture RunScaler(CScaleImage& scaler, const Picture& src, int32_t dw, int32_t dh, int32_t bandRows) {
    scaler.Init({src.width, src.height}, {dw, dh});
    const ScaleSize outputBand{dw, bandRows};
    scaler.Prepare(scaler.SourceBandSize(outputBand), outputBand);
    Picture out{dw, dh, src.channels, std::vector<uint8_t>(static_cast<size_t>(dw) * dh * src.channels)};
    const int32_t type = PixelTypeOf(src.channels);
    while (!scaler.IsDone()) {
        IntRect s, o;
        scaler.NextBand(&s, &o);
        if (o.bottom > dh)
            o.bottom = dh;
        CImageData source({src.width, src.height, s.left, s.top, s.right, s.bottom}, 0);
        source.Allocate({type, s.Width() * src.channels, src.channels, 1, nullptr});
        for (int32_t y = s.top; y < s.bottom; ++y)
            for (int32_t x = s.left; x < s.right; ++x)
                if (x >= 0 && y >= 0 && x < src.width && y < src.height)
                    for (int32_t c = 0; c < src.channels; ++c)
                        source.Row(y - s.top)[(x - s.left) * src.channels + c] = src.at(x, y, c);
        CImageData destination({dw, dh, o.left, o.top, o.right, o.bottom}, 0);
        destination.Allocate({type, o.Width() * src.channels, src.channels, 1, nullptr});
        scaler.Scale(&source, &destination);
        for (int32_t y = o.top; y < o.bottom; ++y)
            std::memcpy(&out.at(o.left, y), destination.Row(y - o.top),
                        static_cast<size_t>(o.Width()) * src.channels);
    }
    return out;
}

inline double Psnr(const Picture& a, const Picture& b) {
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        const double d = double(a.pixels[i]) - double(b.pixels[i]);
        sum += d * d;
    }
    const double mse = sum / a.pixels.size();
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

} // namespace imgproc_test
