/*
 * Loads binary Netpbm images as 8-bit RGB pages and turns pages into the bytes of a colour mode.
 * readPnm fills a Page; pageBytes converts a whole page at once, while JobPage keeps a shared
 * source page and makes rows only when row or bytes asks for them. Both ways end in encodeRow, so
 * they agree on grey and one-bit pixels. resamplePage is a JobPage in RGB mode read from its first
 * byte to its last. The mutable state shared between threads here is the atomic row counter.
 */
#include "tools/scanserver/Page.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>

namespace scanserver {
namespace {

// Netpbm header fields are decimal numbers separated by white space and "#" comments.
bool readHeaderNumber(const std::string& data, std::size_t* pos, unsigned long* value) {
    // Works on a copy of the position, so the caller's position and value change only when a
    // number was read.
    std::size_t p = *pos;
    for (;;) {
        while (p < data.size() && std::isspace(static_cast<unsigned char>(data[p])))
            ++p;
        if (p < data.size() && data[p] == '#') {
            while (p < data.size() && data[p] != '\n')
                ++p;
            // A comment may be followed by more white space or another comment, so the skipping
            // starts over.
            continue;
        }
        break;
    }
    if (p >= data.size() || !std::isdigit(static_cast<unsigned char>(data[p])))
        return false;
    unsigned long v = 0;
    while (p < data.size() && std::isdigit(static_cast<unsigned char>(data[p]))) {
        v = v * 10 + static_cast<unsigned long>(data[p] - '0');
        // Tested after each digit, so v stays below 10,000,010 and a long run of digits cannot
        // overflow it.
        if (v > 1000000)
            return false;
        ++p;
    }
    *value = v;
    *pos = p;
    return true;
}

// With both sides held to 30000, width * height * 3 is at most 2,700,000,000, which fits even a
// 32-bit size_t.
constexpr unsigned long kMaxSide = 30000;

} // namespace

bool readPnm(const std::string& path, Page* page, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = path + ": cannot open";
        return false;
    }
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.size() < 2 || data[0] != 'P' || (data[1] != '4' && data[1] != '5' && data[1] != '6')) {
        *error = path + ": not a binary PBM, PGM or PPM file";
        return false;
    }
    const char kind = data[1];
    std::size_t pos = 2;
    // maxValue starts at 1 because a P4 header has no maximum field and must still pass the range
    // check below.
    unsigned long width = 0, height = 0, maxValue = 1;
    if (!readHeaderNumber(data, &pos, &width) || !readHeaderNumber(data, &pos, &height) ||
        (kind != '4' && !readHeaderNumber(data, &pos, &maxValue))) {
        *error = path + ": malformed header";
        return false;
    }
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || maxValue == 0 ||
        maxValue > 255) {
        *error = path + ": size " + std::to_string(width) + "x" + std::to_string(height) + " or maximum " +
                 std::to_string(maxValue) + " out of range";
        return false;
    }
    ++pos; // the single white-space byte before the raster
    // PBM rows are padded to a whole byte: 10 pixels take (10 + 7) / 8 = 2 bytes.
    const std::size_t row = kind == '4' ? (width + 7) / 8 : width * (kind == '6' ? 3 : 1);
    // pos can be one past the end when the header ends the file, so it is compared first; the
    // unsigned subtraction would wrap otherwise. Bytes after the raster are accepted and ignored.
    if (pos > data.size() || data.size() - pos < row * height) {
        *error = path + ": raster holds " + std::to_string(data.size() - std::min(pos, data.size())) +
                 " bytes, expected " + std::to_string(row * height);
        return false;
    }
    page->width = static_cast<unsigned>(width);
    page->height = static_cast<unsigned>(height);
    page->rgb.assign(static_cast<std::size_t>(width) * height * 3, 0);
    const auto* raster = reinterpret_cast<const uint8_t*>(data.data()) + pos;
    for (unsigned long y = 0; y < height; ++y) {
        const uint8_t* src = raster + y * row;
        uint8_t* dst = page->rgb.data() + y * width * 3;
        for (unsigned long x = 0; x < width; ++x) {
            uint8_t r, g, b;
            if (kind == '4') {
                // PBM: a 1 bit is black.
                r = g = b = (src[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
            } else if (kind == '5') {
                // Stretches 0..maxValue to 0..255, rounding down: with a maximum of 100, a sample
                // of 50 becomes 50 * 255 / 100 = 127.
                r = g = b = static_cast<uint8_t>(src[x] * 255 / maxValue);
            } else {
                r = static_cast<uint8_t>(src[3 * x] * 255 / maxValue);
                g = static_cast<uint8_t>(src[3 * x + 1] * 255 / maxValue);
                b = static_cast<uint8_t>(src[3 * x + 2] * 255 / maxValue);
            }
            dst[3 * x] = r;
            dst[3 * x + 1] = g;
            dst[3 * x + 2] = b;
        }
    }
    return true;
}

// Modes other than 1 and 2 count as RGB, the same choice encodeRow makes; the two must stay in
// step or rows would overrun their buffers.
std::size_t rowBytes(unsigned width, int colourMode) {
    switch (colourMode) {
    case 1:
        return width;
    case 2:
        return (width + 7) / 8;
    default:
        return static_cast<std::size_t>(width) * 3;
    }
}

namespace {

// Raised by JobPage::row alone; rows that pageBytes encodes are not counted.
std::atomic<std::size_t> gRowsMade{0};

/// One row of RGB pixels in a colour mode (see pageBytes).
void encodeRow(const uint8_t* rgb, unsigned width, int colourMode, uint8_t* out) {
    // One-bit pixels are only ORed in below, so bits left from an earlier row have to be cleared
    // first; JobPage::bytes reuses one line buffer for many rows.
    if (colourMode == 2)
        std::fill(out, out + rowBytes(width, 2), 0);
    for (unsigned x = 0; x < width; ++x) {
        const uint8_t* p = rgb + 3 * x;
        if (colourMode != 1 && colourMode != 2) {
            out[3 * x] = p[0];
            out[3 * x + 1] = p[1];
            out[3 * x + 2] = p[2];
            continue;
        }
        // Fixed-point luma: the three weights add up to 65536 and 32768 rounds to nearest, so
        // white gives exactly 255 and the result always fits a byte.
        const unsigned grey = (19595u * p[0] + 38470u * p[1] + 7471u * p[2] + 32768u) >> 16;
        if (colourMode == 1)
            out[x] = static_cast<uint8_t>(grey);
        else if (grey >= 128)
            out[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
}

} // namespace

std::vector<uint8_t> pageBytes(const Page& page, int colourMode) {
    const std::size_t row = rowBytes(page.width, colourMode);
    std::vector<uint8_t> out(row * page.height, 0);
    for (unsigned y = 0; y < page.height; ++y)
        encodeRow(page.rgb.data() + static_cast<std::size_t>(y) * page.width * 3, page.width, colourMode,
                  out.data() + y * row);
    return out;
}

Page cropPage(const Page& page, unsigned width, unsigned height) {
    Page out;
    out.dpi = page.dpi;
    out.width = std::min(width, page.width);
    out.height = std::min(height, page.height);
    out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    for (unsigned y = 0; y < out.height; ++y) {
        // Source rows are page.width pixels apart but the copy's rows out.width apart, so each
        // side needs its own stride.
        const uint8_t* src = page.rgb.data() + static_cast<std::size_t>(y) * page.width * 3;
        std::copy(src, src + static_cast<std::size_t>(out.width) * 3,
                  out.rgb.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * out.width * 3));
    }
    return out;
}

namespace {

using Span = JobPage::Span;

// For one axis of `from` pixels resampled to `to`: the source pixels each new pixel covers and the
// part of each, in units of 1 / to of a source pixel (new pixel i spans [i * from, (i + 1) * from)
// in those units).
std::vector<Span> spans(unsigned from, unsigned to) {
    std::vector<Span> out(to);
    for (unsigned i = 0; i < to; ++i) {
        // Example with from = 5 and to = 2: new pixel 0 spans [0, 5) and takes source pixels 0, 1
        // and 2 with weights 2, 2 and 1; new pixel 1 spans [5, 10) and takes 2, 3 and 4 with
        // weights 1, 2 and 2. The weights of a new pixel always add up to `from`. 64 bits keep the
        // products from overflowing.
        const uint64_t start = static_cast<uint64_t>(i) * from, end = start + from;
        Span& s = out[i];
        s.first = static_cast<unsigned>(start / to);
        for (uint64_t p = s.first; p * to < end && p < from; ++p) {
            const uint64_t lo = std::max(start, p * to), hi = std::min(end, (p + 1) * to);
            s.weights.push_back(static_cast<unsigned>(hi - lo));
        }
    }
    return out;
}

bool resamples(const Page& page, unsigned toDpi) {
    return page.dpi != 0 && toDpi != 0 && page.dpi != toDpi;
}

} // namespace

// The source must not be null: its size is read here. Sharing ownership keeps the pixels alive for
// as long as rows may be asked for.
JobPage::JobPage(std::shared_ptr<const Page> source, unsigned cropWidth, unsigned cropHeight, unsigned toDpi,
                 int colourMode)
    : source_(std::move(source)), colourMode_(colourMode) {
    cropWidth_ = std::min(cropWidth, source_->width);
    cropHeight_ = std::min(cropHeight, source_->height);
    width_ = cropWidth_;
    height_ = cropHeight_;
    // An empty crop is never resampled, which keeps the divisor in row() above zero.
    resampled_ = resamples(*source_, toDpi) && cropWidth_ != 0 && cropHeight_ != 0;
    if (resampled_) {
        const unsigned dpi = source_->dpi;
        // Rounds to the nearest pixel: 100 pixels from 400 to 300 dpi give (30000 + 200) / 400 =
        // 75. A side that would round to 0 becomes 1.
        auto side = [&](unsigned n) {
            return std::max<unsigned>(
                1, static_cast<unsigned>((static_cast<uint64_t>(n) * toDpi + dpi / 2) / dpi));
        };
        width_ = side(cropWidth_);
        height_ = side(cropHeight_);
        columns_ = spans(cropWidth_, width_);
        rows_ = spans(cropHeight_, height_);
    }
    // The qualifier is needed because the member rowBytes() hides the free function of that name.
    rowBytes_ = scanserver::rowBytes(width_, colourMode_);
}

std::size_t JobPage::RowsMade() {
    return gRowsMade.load();
}

// `y` must be below height() and `out` must hold rowBytes() bytes; neither is checked here.
void JobPage::row(unsigned y, uint8_t* out) const {
    gRowsMade.fetch_add(1);
    const Page& page = *source_;
    if (!resampled_) {
        // The stride is the source's width, not the crop's; encodeRow then reads just the leftmost
        // width_ pixels.
        encodeRow(page.rgb.data() + static_cast<std::size_t>(y) * page.width * 3, width_, colourMode_, out);
        return;
    }
    // The weights of a new pixel add up to the crop's width on one axis and its height on the other.
    const uint64_t total = static_cast<uint64_t>(cropWidth_) * cropHeight_;
    std::vector<uint8_t> rgb(static_cast<std::size_t>(width_) * 3);
    const Span& rowSpan = rows_[y];
    for (unsigned x = 0; x < width_; ++x) {
        const Span& column = columns_[x];
        // Sums need 64 bits: a 30000 x 30000 crop shrunk to one pixel can reach 255 * 900,000,000.
        uint64_t sum[3] = {0, 0, 0};
        for (std::size_t j = 0; j < rowSpan.weights.size(); ++j) {
            const uint8_t* src =
                page.rgb.data() +
                (static_cast<std::size_t>(rowSpan.first + j) * page.width + column.first) * 3;
            for (std::size_t i = 0; i < column.weights.size(); ++i) {
                // The share of a source pixel is its vertical part times its horizontal part.
                const uint64_t w = static_cast<uint64_t>(rowSpan.weights[j]) * column.weights[i];
                for (int c = 0; c < 3; ++c)
                    sum[c] += w * src[3 * i + c];
            }
        }
        // Dividing by the full weight with half of it added rounds to nearest, and the mean cannot
        // exceed 255.
        for (int c = 0; c < 3; ++c)
            rgb[3 * x + c] = static_cast<uint8_t>((sum[c] + total / 2) / total);
    }
    encodeRow(rgb.data(), width_, colourMode_, out);
}

void JobPage::bytes(std::size_t offset, std::size_t count, uint8_t* out) const {
    if (offset >= size() || rowBytes_ == 0)
        return;
    // Compares with what is left rather than adding offset and count, which could overflow.
    count = std::min(count, size() - offset);
    std::vector<uint8_t> line(rowBytes_);
    while (count > 0) {
        // With 100-byte rows, offset 250 and count 200 take 50 bytes of row 2 from its byte 50,
        // all of row 3 and 50 bytes of row 4.
        const unsigned y = static_cast<unsigned>(offset / rowBytes_);
        const std::size_t skip = offset % rowBytes_, n = std::min(count, rowBytes_ - skip);
        // A row is made whole even when part of it is wanted, so two calls that meet inside a row
        // make it twice.
        row(y, line.data());
        std::copy(line.begin() + static_cast<std::ptrdiff_t>(skip),
                  line.begin() + static_cast<std::ptrdiff_t>(skip + n), out);
        out += n;
        offset += n;
        count -= n;
    }
}

Page resamplePage(const Page& page, unsigned toDpi) {
    if (!resamples(page, toDpi) || page.width == 0 || page.height == 0)
        return page;
    // The page is only read while the job page lives: it is not copied.
    const JobPage made(std::shared_ptr<const Page>(&page, [](const Page*) {}), page.width, page.height, toDpi,
                       0);
    Page out;
    out.dpi = toDpi;
    out.width = made.width();
    out.height = made.height();
    // Mode 0 bytes have the same layout as Page::rgb, so they can be written straight into it.
    out.rgb.resize(made.size());
    made.bytes(0, made.size(), out.rgb.data());
    return out;
}

} // namespace scanserver
