/*
 * Runs the JPEG library in both directions and measures what comes back. Encode gives EncodeInto a
 * growable stream; EncodeInto has StartEncoder install the tables and parameters, feeds the
 * picture in bands, and finishes the stream before asking for its size. Decode wraps its bytes in
 * a memory stream for DecodeStream, which reads the headers, checks them and collects the rows
 * band by band. Both directions pair JpegLib_Init with JpegLib_Term and fetch the last error
 * before the codec is destroyed. The file and PNM helpers exchange the same Image with external
 * programs.
 */
#pragma once
// Helpers for the JPEG library tests: images, a coder that drives the library in the order the
// JPEG image class uses (tables, parameters, band per batch of rows), and a decoder.

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "scandesk/codecs/jpeg/JpegLib.h"
#include "scandesk/codecs/jpeg/JpegStandardTables.h"

namespace jpeg_test {

using Bytes = std::vector<uint8_t>;

// Rows are packed without padding, one byte per sample, so pixels holds width * height *
// components bytes. In a picture 10 wide with 3 components, At(2, 1, 1) reads index (1 * 10 + 2) *
// 3 + 1 = 37. At does not check its arguments, so callers must stay inside the picture.
struct Image {
    int width = 0, height = 0, components = 0;
    Bytes pixels; // interleaved rows
    uint8_t At(int x, int y, int c) const {
        return pixels[(static_cast<size_t>(y) * width + x) * components + c];
    }
};

/// A page-like test picture: smooth gradients, a few hard edges and some texture.
inline Image MakePicture(int width, int height, int components, uint32_t seed = 1) {
    Image img{width, height, components, Bytes(static_cast<size_t>(width) * height * components)};
    uint32_t state = seed;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Unsigned arithmetic wraps by definition, so one seed gives the same picture on every
            // platform. The state steps once per pixel, which gives all components of a pixel the
            // same noise.
            state = state * 1664525u + 1013904223u;
            // Takes the top byte because the low bits of such a generator repeat quickly; the
            // result lies in -4..4.
            const int noise = static_cast<int>((state >> 24) % 9) - 4;
            // Both ends are exclusive: in a 90 x 80 picture the box covers x 31..44 and y 21..39.
            const bool box = x > width / 3 && x < width / 2 && y > height / 4 && y < height / 2;
            for (int c = 0; c < components; ++c) {
                // The weights c + 1 and 3 - c add up to 4, so after the division the gradient
                // stays within 0..255 for up to four components. The max() keeps a picture one
                // pixel wide or high from dividing by zero.
                int v = (x * 255 / std::max(width - 1, 1) * (c + 1) +
                         y * 255 / std::max(height - 1, 1) * (3 - c)) /
                        4;
                v += static_cast<int>(40 * std::sin((x + 3 * c) / 9.0) * std::cos(y / 13.0));
                // The box replaces the gradient and the waves but still receives the noise, so
                // component 0 lies in 226..234 there and component 1 in 46..54.
                if (box)
                    v = c == 0 ? 230 : 20 + 30 * c;
                v += noise;
                // Gradient, wave and noise together can pass 255 or drop below 0; without the
                // clamp the cast would wrap a bright sample to a dark one.
                img.pixels[(static_cast<size_t>(y) * width + x) * components + c] =
                    static_cast<uint8_t>(v < 0     ? 0
                                         : v > 255 ? 255
                                                   : v);
            }
        }
    }
    return img;
}

// Peak signal-to-noise ratio in decibels over all samples, whatever their component. The loop runs
// over a, so b needs at least as many samples, and a must not be empty. If every sample is off by
// 1, the mean square error is 1 and the result is about 48.13.
inline double Psnr(const Image& a, const Image& b) {
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        const double d = static_cast<double>(a.pixels[i]) - b.pixels[i];
        sum += d * d;
    }
    const double mse = sum / static_cast<double>(a.pixels.size());
    // Identical pictures would divide by zero; 99.0 stands in as a finite value that still passes
    // a "greater than" check.
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Compares up to the end of the shorter picture, so a difference in size does not show in the
// result and needs its own check. An empty picture gives 0.
inline int MaxDifference(const Image& a, const Image& b) {
    int worst = 0;
    for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) {
        const int d = std::abs(static_cast<int>(a.pixels[i]) - b.pixels[i]);
        if (d > worst)
            worst = d;
    }
    return worst;
}

struct EncodeOptions {
    int32_t fileFormat = kJpegFormatJfif;
    int32_t process = kJpegBaseline;
    // Goes to components 0 and 3 of a colour picture; StartEncoder uses 0x0101 instead when there
    // is one component.
    uint16_t lumaSampling = 0x0102;
    uint16_t chromaSampling = 0x0101;
    int16_t quality = 75;
    uint16_t restartRows = 8;
    uint8_t predictor = 1;
    // Must be above zero, because EncodeInto advances by this amount.
    int32_t batchRows = 16; // rows handed to the library at a time (whole MCU rows)
    std::string comment;
    int32_t interleaved = -1; // -1: colour interleaved, grey not
    uint8_t pointTransform = 0;
};

/// Installs the quantisation and Huffman tables of the application's default set.
inline bool InstallTables(JpegCodec* codec, int16_t quality) {
    // The scaling changes the array it is given, so it works on local copies; the shared tables
    // must stay unscaled for the next codec.
    uint16_t luma[64], chroma[64];
    std::memcpy(luma, kJpegLuminanceQuant, sizeof(luma));
    std::memcpy(chroma, kJpegChrominanceQuant, sizeof(chroma));
    JpegLib_ScaleQuantTable(luma, quality);
    JpegLib_ScaleQuantTable(chroma, quality);
    bool ok = JpegLib_SetQuantTable(codec, luma, 0) && JpegLib_SetQuantTable(codec, chroma, 1);
    // Components 1 and 2 use the chrominance table, 0 and 3 the luminance table. The Huffman
    // assignments below follow the same split.
    const uint16_t quantIndex[4] = {0, 1, 1, 0};
    for (int i = 0; i < 4; ++i)
        ok = ok && JpegLib_SetQuantTableIndex(codec, i, quantIndex[i]);
    // A successful call returns the table's identifier with the class in the high half and the
    // number in the low half: class 1, number 0 gives 0x10. Any other value counts as failure.
    ok = ok && JpegLib_SetHuffmanTable(codec, kJpegDcLuminance, 0, 0) == 0x00;
    ok = ok && JpegLib_SetHuffmanTable(codec, kJpegAcLuminance, 1, 0) == 0x10;
    ok = ok && JpegLib_SetHuffmanTable(codec, kJpegDcChrominance, 0, 1) == 0x01;
    ok = ok && JpegLib_SetHuffmanTable(codec, kJpegAcChrominance, 1, 1) == 0x11;
    JpegLib_SetHuffmanTableIndex(codec, 0, 0x00, 0x10);
    JpegLib_SetHuffmanTableIndex(codec, 1, 0x01, 0x11);
    JpegLib_SetHuffmanTableIndex(codec, 2, 0x01, 0x11);
    JpegLib_SetHuffmanTableIndex(codec, 3, 0x00, 0x10);
    return ok;
}

/// Sets a codec's parameters and tables as the image class does, then Validate and StartCompress.
inline bool StartEncoder(JpegCodec* codec, JpegStream* stream, const Image& img, const EncodeOptions& opt) {
    JpegLib_SetDataFormat(codec, kJpegInterchange);
    JpegLib_SetStream(codec, stream);
    bool ok = true;
    if (!opt.comment.empty())
        ok = JpegLib_SetComment(codec, opt.comment.data(), static_cast<uint32_t>(opt.comment.size()));
    JpegLib_SetProcess(codec, opt.process);
    // With -1 the choice follows the picture: 0 for one component, 1 for more. A value of 0 or
    // above is passed on as given.
    JpegLib_SetInterleaved(codec, opt.interleaved >= 0 ? opt.interleaved : img.components == 1 ? 0 : 1);
    JpegLib_SetRestartRows(codec, opt.restartRows);
    JpegLib_SetPredictor(codec, opt.predictor);
    JpegLib_SetPointTransform(codec, opt.pointTransform);
    JpegLib_SetColorType(codec, img.components == 1 ? kJpegGrey : kJpegYcc);
    const uint16_t luma = img.components == 1 ? 0x0101 : opt.lumaSampling;
    // All four component slots are filled, even when the picture has fewer components.
    for (int i = 0; i < 4; ++i)
        JpegLib_SetSampling(codec, i, i == 0 || i == 3 ? &luma : &opt.chromaSampling);
    ok = ok && InstallTables(codec, opt.quality);
    JpegLib_SetImageSize(codec, {static_cast<uint32_t>(img.width), static_cast<uint32_t>(img.height)});
    JpegLib_SetDensity(codec, {1, 300, 300});
    // Each step runs only if the one before it succeeded. The 1 given to Validate goes with
    // compressing; DecodeStream passes 0.
    return ok && codec->cls->Validate(codec, 1) && codec->cls->StartCompress(codec);
}

/// Codes an image into `stream`; answers the coded size, or -1 with the library's error in *error.
inline int32_t EncodeInto(JpegStream* stream, const Image& img, const EncodeOptions& opt = {},
                          int32_t* error = nullptr) {
    // Stays -1 unless every step through FinishCompress succeeds.
    int32_t size = -1;
    JpegLib_Init(1);
    // A lossless process overrides the requested file format.
    JpegCodec* codec = JpegLib_CreateCodec(opt.process == kJpegLossless ? kJpegFormatDozud : opt.fileFormat);
    bool ok = codec != nullptr && StartEncoder(codec, stream, img, opt);
    int32_t row = 0;
    // A height of 40 with 16 rows per batch gives batches starting at 0, 16 and 32, the last with
    // 8 rows. A failure ends the loop before the next batch.
    for (int32_t first = 0; ok && first < img.height; first += opt.batchRows) {
        const int32_t rows = img.height - first < opt.batchRows ? img.height - first : opt.batchRows;
        const size_t rowBytes = static_cast<size_t>(img.width) * img.components;
        // The memory stream takes a mutable pointer, hence the cast; the pixels are the source
        // here. The stream covers just the rows of this batch.
        auto* pixels = const_cast<uint8_t*>(img.pixels.data() + first * rowBytes);
        JpegStream* rowStream = JpegLib_CreateMemoryStream(pixels, static_cast<int32_t>(rows * rowBytes));
        JpegBand* band = JpegLib_CreateBand(kJpegBandPixel);
        JpegLib_SetBandSize(band, {static_cast<uint32_t>(img.width), static_cast<uint32_t>(rows)});
        JpegLib_SetBandRect(band, {0, 0, img.width, rows});
        const JpegStreamList list{1, {rowStream}};
        JpegLib_SetBandStreams(band, &list);
        JpegLib_SetBandComponents(band, static_cast<int16_t>(img.components));
        if (opt.process == kJpegLossless) {
            // One call takes the whole batch, whereas the branch below may need several calls. row
            // lives outside the loop, so the position carries over from batch to batch.
            ok = JpegLib_CompressBandLossless(band, codec, &row);
        } else {
            // CompressBand moves row forward itself; it is called again until the batch's last row
            // is passed. first tells it where the band begins in the picture, and a negative row
            // also ends the loop.
            while (ok && row >= 0 && row < first + rows)
                ok = JpegLib_CompressBand(band, codec, &row, first);
        }
        // The band refers to the stream, so it goes first. Both are released after a failed call
        // too, since ok is tested again only at the top of the loop.
        JpegLib_DestroyBand(band);
        JpegLib_DestroyStream(rowStream);
    }
    ok = ok && codec->cls->FinishCompress(codec);
    if (ok)
        size = JpegLib_GetCodedSize(codec);
    // Read before the codec and the library are shut down below.
    if (error != nullptr)
        *error = ok ? 0 : JpegLib_GetLastError();
    JpegLib_DestroyCodec(codec);
    JpegLib_Term();
    return size;
}

/// Codes an image; answers the JPEG bytes, or empty with the library's error in *error.
inline Bytes Encode(const Image& img, const EncodeOptions& opt = {}, int32_t* error = nullptr) {
    JpegStream* stream = JpegLib_CreateGrowableStream(4096, 65536);
    const int32_t size = EncodeInto(stream, img, opt, error);
    Bytes out;
    // begin is read after coding because a growing buffer may move. The bytes must be copied out
    // before the stream is destroyed.
    if (size >= 0)
        out.assign(stream->begin, stream->begin + size);
    JpegLib_DestroyStream(stream);
    return out;
}

/// Decodes JPEG bytes batch by batch (an MCU row, or 16 rows of a lossless frame) as the image
/// class does; answers the image, or an empty one with the library's error in *error. With
/// keepPixels false only the geometry is kept (for huge declared sizes).
inline Image DecodeStream(JpegStream* stream, int32_t* error = nullptr, int32_t* colorType = nullptr,
                          bool keepPixels = true) {
    Image img;
    int32_t failure = 0;
    JpegLib_Init(1);
    JpegCodec* codec = JpegLib_CreateCodec(kJpegFormatJfif);
    JpegLib_SetDataFormat(codec, kJpegInterchange);
    JpegLib_SetStream(codec, stream);
    // The default tables go in before the headers are read; installed afterwards, they would
    // replace any tables the stream defines. The quality 75 affects these defaults alone.
    bool ok = InstallTables(codec, 75) && codec->cls->ReadHeaders(codec) && codec->cls->Validate(codec, 0);
    if (ok) {
        img.width = static_cast<int>(JpegLib_GetImageSize(codec)->width);
        img.height = static_cast<int>(JpegLib_GetImageSize(codec)->height);
        img.components = JpegLib_GetComponentCount(codec);
        // Set as soon as the headers are accepted, so it can hold a value even when decoding fails
        // later.
        if (colorType != nullptr)
            *colorType = JpegLib_GetColorType(codec);
        const bool lossless = JpegLib_GetProcess(codec) == kJpegLossless;
        // One MCU row is 8 * vMax picture rows: 16 when the largest vertical sampling factor is 2.
        const int32_t batch = lossless ? 16 : 8 * codec->vMax;
        const size_t rowBytes = static_cast<size_t>(img.width) * img.components;
        // This one buffer serves all batches, so without keepPixels the memory used grows with the
        // width but not with the height.
        Bytes rows(rowBytes * batch);
        if (keepPixels)
            img.pixels.reserve(rowBytes * img.height);
        int32_t row = 0;
        while (ok && row < img.height) {
            // Remembers the batch's start, because the decompress call moves row. With 50 rows and
            // batches of 16, the batches start at 0, 16, 32 and 48, the last with 2 rows.
            const int32_t first = row;
            const int32_t count = img.height - row < batch ? img.height - row : batch;
            JpegStream* rowStream =
                JpegLib_CreateMemoryStream(rows.data(), static_cast<int32_t>(rowBytes * count));
            JpegBand* band = JpegLib_CreateBand(kJpegBandPixel);
            JpegLib_SetBandSize(band, {static_cast<uint32_t>(img.width), static_cast<uint32_t>(count)});
            JpegLib_SetBandRect(band, {0, 0, img.width, count});
            const JpegStreamList list{1, {rowStream}};
            JpegLib_SetBandStreams(band, &list);
            JpegLib_SetBandComponents(band, static_cast<int16_t>(img.components));
            ok = lossless ? JpegLib_DecompressBandLossless(codec, band, &row)
                          : JpegLib_DecompressBand(codec, band, &row, first);
            // Appends count rows rather than the whole buffer, whose tail still holds the previous
            // batch when the last one is short.
            if (ok && keepPixels)
                img.pixels.insert(img.pixels.end(), rows.begin(),
                                  rows.begin() + static_cast<std::ptrdiff_t>(rowBytes * count));
            JpegLib_DestroyBand(band);
            JpegLib_DestroyStream(rowStream);
        }
        ok = ok && codec->cls->EndDecompress(codec);
    }
    // Drops a partly decoded picture, so a failure shows as width 0 and no pixels. The error is
    // fetched while the library is still initialised.
    if (!ok) {
        failure = JpegLib_GetLastError();
        img = Image{};
    }
    JpegLib_DestroyCodec(codec);
    JpegLib_Term();
    if (error != nullptr)
        *error = failure;
    return img;
}

inline Image Decode(const Bytes& data, int32_t* error = nullptr, int32_t* colorType = nullptr,
                    bool keepPixels = true) {
    // The memory stream needs a mutable pointer and data is const. The copy must live until the
    // stream is destroyed.
    Bytes copy = data;
    JpegStream* stream = JpegLib_CreateMemoryStream(copy.data(), static_cast<int32_t>(copy.size()));
    Image img = DecodeStream(stream, error, colorType, keepPixels);
    JpegLib_DestroyStream(stream);
    return img;
}

/// The scan headers (SOS) of a JPEG stream: their positions.
inline std::vector<size_t> ScanHeaders(const Bytes& file) {
    std::vector<size_t> at;
    // Writing i + 1 < size() rather than i < size() - 1 matters for an empty file, where the
    // subtraction would wrap. Coded data gives no match, as JPEG follows an 0xFF there with 0x00
    // or a restart marker, but the same two bytes inside another segment would count.
    for (size_t i = 0; i + 1 < file.size(); ++i) {
        if (file[i] == 0xFF && file[i + 1] == 0xDA)
            at.push_back(i);
    }
    return at;
}

// ---- files and external programs -----------------------------------------------------------

inline std::string TempPath(const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    // The process id keeps test processes running in parallel apart; within one process the same
    // name gives the same path.
    return std::string(dir != nullptr ? dir : "/tmp") + "/sdjpeg_" + std::to_string(::getpid()) + "_" + name;
}

// A file that cannot be opened is passed over silently, so the failure first shows when something
// reads the path.
inline void WriteFile(const std::string& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// A missing file and an empty file both come back as empty bytes.
inline Bytes ReadFile(const std::string& path) {
    Bytes bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return bytes;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
        bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return bytes;
}

/// Runs a shell command; answers its exit status and what it wrote to stderr.
inline int RunCommand(const std::string& command, std::string* errors = nullptr) {
    const std::string errPath = TempPath("stderr.txt");
    // The redirection is appended to the text, so in a pipeline or a list it applies to the last
    // command. The value is std::system's own status: on POSIX an exit code of 1 arrives as 256,
    // so compare it with 0.
    const int status = std::system((command + " 2>" + errPath).c_str());
    if (errors != nullptr) {
        const Bytes e = ReadFile(errPath);
        errors->assign(e.begin(), e.end());
    }
    std::remove(errPath.c_str());
    return status;
}

// P5 holds one sample per pixel and P6 three, so the picture must have 1 or 3 components. The
// format has no row padding, so the pixels follow the header unchanged. A grey 4 x 2 picture
// starts with "P5", "4 2" and "255" on three lines.
inline void WritePnm(const std::string& path, const Image& img) {
    std::string header = std::string(img.components == 1 ? "P5" : "P6") + "\n" + std::to_string(img.width) +
                         " " + std::to_string(img.height) + "\n255\n";
    Bytes bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), img.pixels.begin(), img.pixels.end());
    WriteFile(path, bytes);
}

/// Reads a binary PGM or PPM with maxval 255; an empty image when it is not one.
inline Image ReadPnm(const std::string& path) {
    const Bytes b = ReadFile(path);
    Image img;
    if (b.size() < 3 || b[0] != 'P' || (b[1] != '5' && b[1] != '6'))
        return img;
    size_t pos = 2;
    int values[3] = {};
    // Fills width, height and maxval in that order. A value missing from a short file stays 0,
    // which the maxval check below turns into an empty picture.
    for (int& v : values) {
        // White space and comment lines ("# ...") separate the header values.
        while (pos < b.size() && (std::isspace(b[pos]) || b[pos] == '#')) {
            if (b[pos] == '#') {
                while (pos < b.size() && b[pos] != '\n')
                    ++pos;
            } else {
                ++pos;
            }
        }
        while (pos < b.size() && std::isdigit(b[pos]))
            v = v * 10 + (b[pos++] - '0');
    }
    // Exactly one white space byte separates maxval from the samples. Skipping more would swallow
    // leading samples whose value happens to be a space or a newline.
    ++pos;
    img.width = values[0];
    img.height = values[1];
    img.components = b[1] == '5' ? 1 : 3;
    // The expected size is checked before copying, so a truncated file gives an empty picture;
    // bytes after the samples are ignored.
    const size_t size = static_cast<size_t>(img.width) * img.height * img.components;
    if (values[2] != 255 || b.size() < pos + size)
        return Image{};
    img.pixels.assign(b.begin() + static_cast<std::ptrdiff_t>(pos),
                      b.begin() + static_cast<std::ptrdiff_t>(pos + size));
    return img;
}

} // namespace jpeg_test
