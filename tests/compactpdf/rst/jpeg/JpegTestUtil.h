#pragma once

// Helpers of the JPEG tests: images, coding through the encoder stage, a marker walker, and the
// libjpeg command-line tools as oracles.

#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/framework/MemoryInputStorage.h"
#include "compactpdf/rst/framework/MemoryOutputStorage.h"
#include "compactpdf/rst/framework/RillowStream.h"
#include "compactpdf/rst/jpeg/codec/JPEGCodec.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace jpegtest {

/// An 8-bit image of 1 or 3 interleaved samples.
struct Image {
    int width = 0;
    int height = 0;
    int channels = 1;
    std::vector<uint8_t> pixels;
    const uint8_t* row(int y) const { return pixels.data() + static_cast<size_t>(y) * width * channels; }
    uint8_t at(int x, int y, int c) const {
        return pixels[(static_cast<size_t>(y) * width + x) * channels + c];
    }
};

/// A smooth picture with some edges: gradients, a disc and a bar, different per channel.
inline Image test_picture(int width, int height, int channels) {
    Image im{width, height, channels, std::vector<uint8_t>(static_cast<size_t>(width) * height * channels)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                double v = 128 + 90 * std::sin((x + 3 * c) * 0.07) * std::cos((y - 5 * c) * 0.05);
                const double dx = x - width / 2.0, dy = y - height / 2.0;
                if (dx * dx + dy * dy < (width * width) / 16.0) {
                    v = 40 + 60 * c;
                }
                if (x > width / 3 && x < width / 3 + 4) {
                    v = 230 - 80 * c;
                }
                im.pixels[(static_cast<size_t>(y) * width + x) * channels + c] =
                    static_cast<uint8_t>(std::lround(std::fmin(255, std::fmax(0, v))));
            }
        }
    }
    return im;
}

/// Peak signal-to-noise ratio in dB between two images of the same shape.
inline double psnr(const Image& a, const Image& b) {
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        const double d = static_cast<double>(a.pixels[i]) - b.pixels[i];
        sum += d * d;
    }
    if (sum == 0) {
        return 99.0;
    }
    return 10 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(a.pixels.size())));
}

/// The bytes a memory storage holds.
inline std::vector<uint8_t> bytes_of(MemoryOutputStorage& storage) {
    std::vector<uint8_t> out(static_cast<size_t>(storage.size()));
    MemoryInputStorage in(storage.blocks());
    in.read(out.data(), static_cast<int32_t>(out.size()));
    return out;
}

/// A stage header for an image (quality q, divisors H0 H1 H2 V0 V1 V2).
inline JPEGEncodeStageHeader stage_header(int width, int height, int channels, int quality,
                                          std::vector<uint8_t> divisors = {1, 1, 1, 1, 1, 1}) {
    JPEGEncodeStageHeader h{};
    h.width = width;
    h.height = height;
    h.pixel_type = channels == 1 ? (8 << 16) | 0x48 : (24 << 16) | 0x28;
    h.channel_order = channels == 1 ? 0 : 0x10200;
    h.x_resolution = 300;
    h.y_resolution = 150;
    h.negated_quality = -quality;
    for (int i = 0; i < 6; ++i) {
        h.divisors[i] = divisors[static_cast<size_t>(i)];
    }
    return h;
}

/// Codes lines [0, lines) of im through an encoder stage (marker mode `mode`); lines < 0 means all.
struct EncodeResult {
    int32_t start = 0;
    std::vector<int32_t> line_results;
    int32_t free_result = 0;
    std::vector<uint8_t> stream;
    JPEGEncodeStageHeader header{};
};

inline EncodeResult encode(const Image& im, JPEGEncodeStageHeader h, uint32_t mode = 1, int lines = -1,
                           uint32_t chromaFilter = 1) {
    EncodeResult r;
    MemoryOutputStorage storage(8192);
    RillowStream* stream = rstCreateStreamByRillowOutputStorage(&storage);
    VantleStage* stage = rstCreateJPEGEncodeStage(stream, mode, 0, chromaFilter);
    r.start = stage->callback1(stage, &h);
    const int n = lines < 0 ? im.height : lines;
    if (r.start == 1) {
        for (int y = 0; y < n; ++y) {
            r.line_results.push_back(
                stage->callback2(stage, const_cast<uint8_t*>(im.row(y < im.height ? y : im.height - 1))));
        }
    }
    r.free_result = stage->callback3(stage);
    stream->close(stream);
    r.stream = bytes_of(storage);
    r.header = h;
    return r;
}

/// One marker segment of a stream: its code and its payload (after the length field).
struct Segment {
    int marker = 0;
    size_t offset = 0; ///< of the 0xFF
    std::vector<uint8_t> payload;
};

/// The segments from SOI to the first SOS (SOS included; its payload is the scan header), then the
/// entropy-coded bytes up to EOI in `scan`.
struct Layout {
    std::vector<Segment> segments;
    std::vector<uint8_t> scan;
    bool ends_with_eoi = false;
};

inline Layout walk(const std::vector<uint8_t>& s) {
    Layout l;
    size_t i = 0;
    while (i + 1 < s.size()) {
        if (s[i] != 0xFF) {
            break;
        }
        Segment seg;
        seg.offset = i;
        seg.marker = s[i + 1];
        i += 2;
        if (seg.marker == 0xD8 || seg.marker == 0xD9) {
            l.segments.push_back(seg);
            continue;
        }
        if (i + 2 > s.size()) {
            break;
        }
        const size_t len = static_cast<size_t>(s[i] << 8 | s[i + 1]);
        if (i + len > s.size()) {
            break;
        }
        seg.payload.assign(s.begin() + static_cast<long>(i) + 2, s.begin() + static_cast<long>(i + len));
        i += len;
        l.segments.push_back(seg);
        if (seg.marker == 0xDA) {
            if (s.size() >= 2 && s[s.size() - 2] == 0xFF && s[s.size() - 1] == 0xD9) {
                l.ends_with_eoi = true;
                l.scan.assign(s.begin() + static_cast<long>(i), s.end() - 2);
            } else {
                l.scan.assign(s.begin() + static_cast<long>(i), s.end());
            }
            break;
        }
    }
    return l;
}

/// The stream of a layout, segments in order, then the scan and (unless eoi is false) EOI.
inline std::vector<uint8_t> assemble(const Layout& l, bool eoi = true) {
    std::vector<uint8_t> out;
    for (const auto& s : l.segments) {
        out.push_back(0xFF);
        out.push_back(static_cast<uint8_t>(s.marker));
        if (s.marker == 0xD8 || s.marker == 0xD9) {
            continue;
        }
        const size_t len = s.payload.size() + 2;
        out.push_back(static_cast<uint8_t>(len >> 8));
        out.push_back(static_cast<uint8_t>(len));
        out.insert(out.end(), s.payload.begin(), s.payload.end());
    }
    out.insert(out.end(), l.scan.begin(), l.scan.end());
    if (eoi) {
        out.push_back(0xFF);
        out.push_back(0xD9);
    }
    return out;
}

inline const Segment* find(const Layout& l, int marker) {
    for (const auto& s : l.segments) {
        if (s.marker == marker) {
            return &s;
        }
    }
    return nullptr;
}

/// A temporary directory removed with its files at the end of the test.
class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/sdjpegXXXXXX";
        const char* d = mkdtemp(pattern);
        path = d != nullptr ? d : "";
    }
    ~TempDir() {
        if (!path.empty()) {
            const std::string cmd = "rm -rf '" + path + "'";
            (void)std::system(cmd.c_str());
        }
    }
    std::string file(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

inline bool write_file(const std::string& name, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(name.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

inline std::vector<uint8_t> read_file(const std::string& name) {
    std::vector<uint8_t> out;
    FILE* f = std::fopen(name.c_str(), "rb");
    if (f == nullptr) {
        return out;
    }
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        out.insert(out.end(), buf, buf + n);
    }
    std::fclose(f);
    return out;
}

/// Parses a binary PGM (P5) or PPM (P6) of maxval 255.
inline bool parse_pnm(const std::vector<uint8_t>& data, Image& im) {
    size_t i = 0;
    auto token = [&]() {
        std::string t;
        while (i < data.size()) {
            if (data[i] == '#') {
                while (i < data.size() && data[i] != '\n') {
                    ++i;
                }
            } else if (std::isspace(data[i])) {
                ++i;
            } else {
                break;
            }
        }
        while (i < data.size() && !std::isspace(data[i])) {
            t += static_cast<char>(data[i++]);
        }
        return t;
    };
    const std::string magic = token();
    if (magic != "P5" && magic != "P6") {
        return false;
    }
    im.channels = magic == "P5" ? 1 : 3;
    im.width = std::atoi(token().c_str());
    im.height = std::atoi(token().c_str());
    if (token() != "255") {
        return false;
    }
    ++i;
    const size_t n = static_cast<size_t>(im.width) * im.height * im.channels;
    if (data.size() < i + n) {
        return false;
    }
    im.pixels.assign(data.begin() + static_cast<long>(i), data.begin() + static_cast<long>(i + n));
    return true;
}

inline std::vector<uint8_t> pnm_of(const Image& im) {
    const std::string head = std::string(im.channels == 1 ? "P5" : "P6") + "\n" + std::to_string(im.width) +
                             " " + std::to_string(im.height) + "\n255\n";
    std::vector<uint8_t> out(head.begin(), head.end());
    out.insert(out.end(), im.pixels.begin(), im.pixels.end());
    return out;
}

/// Runs a shell command; true on exit status 0.
inline bool run(const std::string& cmd) {
    return std::system(cmd.c_str()) == 0;
}

} // namespace jpegtest

namespace jpegtest {

/// What a decoder stage made of a stream.
struct Decoded {
    int32_t create_status = 0; ///< the stage's head status (or the status stage's)
    VantleImageInfo info{};
    int32_t read_status = 1; ///< 1, or the first failing read's status
    int lines_read = 0;
    Image image;
};

/// What a decode does after a line that answers a positive warning (damage delivered as data).
enum class Warnings { Stop, ReadOn };

/// Decodes bytes through a decoder stage; reads at most maxLines lines (all when negative), stopping at
/// the first answer other than 1, or, with Warnings::ReadOn, at the first failure only. read_status is
/// the first answer other than 1.
inline Decoded decode(const std::vector<uint8_t>& bytes, int32_t pixelCode = -1, int32_t greyOnly = 0,
                      int32_t fastRgb = 0, JPEGCodecContext* tables = nullptr, int32_t resync = 0,
                      int maxLines = -1, int32_t firstLine = 0, int32_t scale = 1, int32_t lookahead = 8,
                      Warnings warnings = Warnings::Stop) {
    Decoded d;
    ByteArrayInputStorage storage(bytes.data(), static_cast<int32_t>(bytes.size()));
    RillowStream* stream = rstCreateStreamByRillowInputStorage(&storage);
    VantleStage* stage =
        rstCreateJPEGDecodeStage(stream, 0, firstLine, tables, pixelCode, 0xFFFF, 0, greyOnly, lookahead,
                                 static_cast<uint32_t>(bytes.size()), fastRgb, scale, resync);
    d.create_status = stage->status;
    if (stage->status >= 1) {
        stage->callback1(stage, &d.info);
        const int bytesPerPixel = ((d.info.pixel_type >> 16) & 0xFFFF) / 8;
        d.image.width = d.info.width;
        d.image.height = d.info.height;
        d.image.channels = bytesPerPixel;
        const int n = maxLines < 0 ? d.info.height : std::min(maxLines, d.info.height);
        d.image.pixels.assign(static_cast<size_t>(d.info.width) * n * bytesPerPixel, 0);
        for (int y = 0; y < n; ++y) {
            const int32_t r = stage->callback2(
                stage, d.image.pixels.data() + static_cast<size_t>(y) * d.info.width * bytesPerPixel);
            if (r != 1 && d.read_status == 1) {
                d.read_status = r;
            }
            if (r < 1 || (r != 1 && warnings == Warnings::Stop)) {
                break;
            }
            ++d.lines_read;
        }
    }
    stage->callback3(stage);
    stream->close(stream);
    return d;
}

/// Largest absolute difference of two images of one shape (-1 when the shapes differ).
inline int max_difference(const Image& a, const Image& b) {
    if (a.width != b.width || a.height != b.height || a.channels != b.channels) {
        return -1;
    }
    int m = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        m = std::max(m, std::abs(static_cast<int>(a.pixels[i]) - static_cast<int>(b.pixels[i])));
    }
    return m;
}

} // namespace jpegtest
