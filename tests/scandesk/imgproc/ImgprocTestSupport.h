#pragma once
// Small images for the image processing tests: plain row-major byte planes, a driver that walks a
// scaler through its bands the way the converters do, and PSNR.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "scandesk/Image/CImageData.h"
#include "tests/scandesk/Image/ImageTestSupport.h"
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

#include "scandesk/Image/CComImage.h"

namespace imgproc_test {

/// Writes the picture through the image's header and rows (blocks of 8 rows) into the file.
inline void WritePicture(CComImage& image, CComFile* file, const Picture& p, int32_t dpi = 200) {
    WriteImageRows(image, file, PixelTypeOf(p.channels), p.width, p.height, p.channels, p.pixels.data(), dpi,
                   8);
}

/// All rows of an image as a picture of its 8-bit grey or RGB pixels.
inline Picture ReadPicture(CComImage& image) {
    ImageRect b;
    image.GetBounds(&b);
    ImageFormat f;
    image.GetFormat(&f);
    const int32_t channels = f.pixelType == 3 || f.pixelType == 5 || f.pixelType == 1 ? 1 : 3;
    Picture p{b.right - b.left, b.bottom - b.top, channels, {}};
    CImageData block({p.width, p.height, 0, 0, p.width, p.height}, 0);
    image.ReadRows(&block);
    const int32_t type = PixelTypeOf(channels);
    if (f.pixelType != type)
        block.ConvertTo({type, p.width * channels, channels, 1, nullptr}, -1);
    ImageFormat g;
    block.GetFormat(&g);
    for (int32_t y = 0; y < p.height; ++y)
        p.pixels.insert(p.pixels.end(), block.Row(y), block.Row(y) + p.width * channels);
    image.EndRows();
    return p;
}

/// The plain box-filter reduction: each output pixel the mean of the source pixels whose centres
/// fall in its cell.
inline Picture BoxReduce(const Picture& src, int32_t dw, int32_t dh) {
    Picture out{dw, dh, src.channels, std::vector<uint8_t>(static_cast<size_t>(dw) * dh * src.channels)};
    for (int32_t y = 0; y < dh; ++y)
        for (int32_t x = 0; x < dw; ++x)
            for (int32_t c = 0; c < src.channels; ++c) {
                const int32_t x0 = x * src.width / dw, x1 = std::max(x0 + 1, (x + 1) * src.width / dw);
                const int32_t y0 = y * src.height / dh, y1 = std::max(y0 + 1, (y + 1) * src.height / dh);
                double sum = 0;
                for (int32_t v = y0; v < y1; ++v)
                    for (int32_t u = x0; u < x1; ++u)
                        sum += src.at(u, v, c);
                out.at(x, y, c) = static_cast<uint8_t>(sum / ((x1 - x0) * (y1 - y0)) + 0.5);
            }
    return out;
}

/// A document-like page: a light paper gradient, soft grey and coloured blocks (headings,
/// paragraphs, a picture) whose edges ramp over a few pixels.
inline Picture Page(int32_t width, int32_t height, int32_t channels) {
    Picture p{width, height, channels, std::vector<uint8_t>(static_cast<size_t>(width) * height * channels)};
    struct Block {
        double x0, y0, x1, y1;
        uint8_t rgb[3];
    };
    const Block blocks[] = {{0.1, 0.08, 0.9, 0.16, {40, 40, 60}},
                            {0.1, 0.25, 0.55, 0.6, {90, 90, 90}},
                            {0.6, 0.25, 0.9, 0.45, {200, 60, 40}},
                            {0.6, 0.5, 0.9, 0.6, {40, 120, 200}},
                            {0.1, 0.7, 0.9, 0.9, {120, 120, 110}}};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            double rgb[3] = {235.0 - 20.0 * y / height, 232.0 - 10.0 * x / width, 225.0};
            for (const Block& b : blocks) {
                const double ramp = 0.02 * width;
                const double inside = std::min({(x - b.x0 * width) / ramp, (b.x1 * width - x) / ramp,
                                                (y - b.y0 * height) / ramp, (b.y1 * height - y) / ramp, 1.0});
                if (inside > 0)
                    for (int c = 0; c < 3; ++c)
                        rgb[c] += inside * (b.rgb[c] - rgb[c]);
            }
            if (channels == 1) {
                p.at(x, y) = static_cast<uint8_t>(0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2] + 0.5);
            } else {
                for (int c = 0; c < 3; ++c)
                    p.at(x, y, c) = static_cast<uint8_t>(rgb[c] + 0.5);
            }
        }
    return p;
}

} // namespace imgproc_test

namespace imgproc_test {

using ::ThrownCode;

} // namespace imgproc_test

#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/Common/ComErrors.h"
#include "scandesk/Common/ComMem.h"
#include "scandesk/Image/CBMPImage.h"

namespace imgproc_test {

/// A BMP image in a memory file (the image owns the file).
inline std::unique_ptr<CComImage> MemoryBmp(const Picture& p) {
    auto* file = new CMemoryFile();
    {
        CBMPImage writer(CComImage::kDefaultResolution, CComImage::kDefaultResolution);
        writer.SetFileNotOwned(1);
        WritePicture(writer, file, p);
    }
    auto image = std::make_unique<CBMPImage>(CComImage::kDefaultResolution, CComImage::kDefaultResolution);
    image->ReadHeader(file);
    return image;
}

} // namespace imgproc_test

#include "scandesk/Image/CImgDataImage.h"
#include "scandesk/Image/Palette.h"
#include "scandesk/Image/PixelType.h"

namespace imgproc_test {

struct PaletteFree {
    void operator()(PaletteRecord* p) const { ComMem_Free(p); }
};
using PalettePtr = std::unique_ptr<PaletteRecord, PaletteFree>;

inline int32_t BytesPerPixelOf(int32_t type) {
    return type == 6 ? 2 : type == 7 ? 3 : 1;
}

/// An in-memory image whose pixels are not whole bytes: 4-bit grey (2), 4-bit palette (4, sixteen
/// assorted colours) or 16-bit colour (6), in a varied pattern. With `widenTo` set (3, 5 or 7)
/// the same pixels are first converted to that type, which is the reference for operations that
/// should treat the two alike.
struct PackedSource {
    PalettePtr palette; // outlives the image, whose block points at it
    std::unique_ptr<CImgDataImage> image;
};

inline PackedSource MakePackedSource(int32_t type, int32_t width, int32_t height, int32_t widenTo = 0) {
    PackedSource s;
    if (type == 4) {
        s.palette.reset(Palette_Create(16));
        for (int32_t i = 0; i < 16; ++i) {
            uint8_t* e = Palette_Entry(s.palette.get(), i);
            e[0] = static_cast<uint8_t>(i * 17);
            e[1] = static_cast<uint8_t>(255 - i * 13);
            e[2] = static_cast<uint8_t>((i * 73) & 0xFF);
        }
    }
    auto block = std::make_unique<CImageData>(ImageBounds{width, height, 0, 0, width, height}, 0);
    block->Allocate({type, PixelType_BytesPerRow(width, type), BytesPerPixelOf(type), 1, s.palette.get()});
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = block->Row(y);
        for (int32_t x = 0; x < width; ++x) {
            if (type == 6) {
                const auto field = [&](int32_t k) {
                    return static_cast<uint16_t>((x * (k + 1) + y * (3 - k) + k * 7) & 31);
                };
                const uint16_t v = static_cast<uint16_t>(field(0) << 10 | field(1) << 5 | field(2));
                std::memcpy(row + 2 * x, &v, 2);
            } else {
                // Neighbours in a byte differ, and the pattern changes along both axes.
                const auto v = static_cast<uint8_t>((x * 5 + y * 3 + (x * y) % 5) & 15);
                row[x >> 1] = static_cast<uint8_t>((x & 1) ? (row[x >> 1] & 0x0F) | (v << 4)
                                                           : (row[x >> 1] & 0xF0) | v);
            }
        }
    }
    if (widenTo != 0)
        block->ConvertTo({widenTo, PixelType_BytesPerRow(width, widenTo), BytesPerPixelOf(widenTo), 1,
                          widenTo == 5 ? s.palette.get() : nullptr},
                         -1);
    s.image = std::make_unique<CImgDataImage>(CComImage::kDefaultResolution, CComImage::kDefaultResolution);
    s.image->AttachBlock(block.release(), 1);
    return s;
}

/// An in-memory result image: its header makes the block that its rows are written into, in any
/// pixel type.
class BlockResultImage : public CImgDataImage {
public:
    BlockResultImage() : CImgDataImage(CComImage::kDefaultResolution, CComImage::kDefaultResolution) {}
    void WriteHeader(CComFile*, const ImageRect& rect, int32_t type, const int32_t[2],
                     PaletteRecord* palette) override {
        m_palette.reset(palette);
        const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
        auto block = std::make_unique<CImageData>(ImageBounds{w, h, 0, 0, w, h}, 0);
        block->Allocate({type, PixelType_BytesPerRow(w, type), BytesPerPixelOf(type), 1, palette});
        AttachBlock(block.release(), 1);
    }

private:
    PalettePtr m_palette;
};

/// A converter that writes into a BlockResultImage, so that results keep the pixel type the
/// converter gives them (16-bit colour too).
template <class Conv> class BlockResultConv : public Conv {
public:
    explicit BlockResultConv(CComImage* source) : Conv(source, nullptr) {
        delete this->m_result;
        this->m_result = new BlockResultImage();
    }
};

/// All rows of an image as RGB, and the image's pixel type.
inline Picture ReadRgb(CComImage& image, int32_t* pixelType = nullptr) {
    ImageRect b;
    image.GetBounds(&b);
    ImageFormat f;
    image.GetFormat(&f);
    if (pixelType != nullptr)
        *pixelType = f.pixelType;
    Picture p{b.right - b.left, b.bottom - b.top, 3, {}};
    CImageData block({p.width, p.height, 0, 0, p.width, p.height}, 0);
    image.ReadRows(&block);
    block.ConvertTo({7, p.width * 3, 3, 1, nullptr}, -1);
    for (int32_t y = 0; y < p.height; ++y)
        p.pixels.insert(p.pixels.end(), block.Row(y), block.Row(y) + p.width * 3);
    image.EndRows();
    return p;
}

/// The largest difference of two pictures' samples (sizes must agree).
inline int32_t WorstDifference(const Picture& a, const Picture& b) {
    int32_t worst = 0;
    for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
        worst = std::max(worst, std::abs(int32_t{a.pixels[i]} - int32_t{b.pixels[i]}));
    return worst;
}

/// A converter's result for a 37 x 22 packed source of `type` and for the same source widened to
/// `widened`, both as RGB; `setup` readies each converter. `ran` is false when the packed
/// conversion threw.
struct PackedRun {
    bool ran = false;
    int32_t resultType = 0;
    Picture out, expected;
};

template <class Conv, class Setup> PackedRun RunPackedAndWidened(int32_t type, int32_t widened, Setup setup) {
    PackedRun run;
    const PackedSource packed = MakePackedSource(type, 37, 22);
    const PackedSource wide = MakePackedSource(type, 37, 22, widened);
    BlockResultConv<Conv> converter(packed.image.get());
    setup(converter);
    std::unique_ptr<CComImage> result;
    try {
        result.reset(converter.Execute());
    } catch (...) {
        return run;
    }
    run.ran = true;
    run.out = ReadRgb(*result, &run.resultType);
    BlockResultConv<Conv> reference(wide.image.get());
    setup(reference);
    std::unique_ptr<CComImage> expected(reference.Execute());
    run.expected = ReadRgb(*expected);
    return run;
}

} // namespace imgproc_test
