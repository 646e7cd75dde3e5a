// Canvas composition on an A4 300 dpi MRC page (2480 x 3508): a colour background of half resolution
// scaled up by linear interpolation, two text colours through full-page masks and a grey picture through
// its mask, composed and read to the last line, against one memcpy of the composed page. Prints the time
// ratio. Not run by CI.

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/framework/RstReadRawFromByteArray.h"
#include "compactpdf/rst/geometry/RstScale.h"
#include "compactpdf/rst/mrc/RstComposeMRCCanvas.h"
#include "compactpdf/rst/mrc/RstMRCCanvas.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Measures how long it takes to build a layered page and read it to its last line, relative to
// copying as many bytes as the finished page holds (2480 x 3508 x 3 = 26,099,520). The pixel data
// is made once and shared, while the canvas and its sources are built anew in each pass. The copy
// benchmark leaves its time in a global that the composing benchmark divides by, so the copy has
// to run first.
constexpr int kWidth = 2480;
constexpr int kHeight = 3508;

RstHeader header(int width, int height, int bits, int samples, const RstColorType* type) {
    RstHeader h;
    h.width = width;
    h.height = height;
    h.bits_per_sample = bits;
    h.samples_per_pixel = samples;
    h.color_type = type;
    return h;
}

struct Page {
    std::vector<uint8_t> background; // half resolution, RGB
    std::vector<uint8_t> red;        // full-page masks, 1 bit
    std::vector<uint8_t> blue;
    std::vector<uint8_t> picture; // 800 x 600 grey
    std::vector<uint8_t> pictureMask;
};

const Page& page() {
    static const Page p = [] {
        Page q;
        const int bw = kWidth / 2, bh = kHeight / 2;
        q.background.resize(static_cast<size_t>(bw) * bh * 3);
        for (int y = 0; y < bh; ++y) {
            for (int x = 0; x < bw; ++x) {
                uint8_t* px = &q.background[(static_cast<size_t>(y) * bw + x) * 3];
                // The shade stays within 190 to 250, and the largest offset of 20 brings it down
                // to 170 at the lowest, so the casts to a byte cannot overflow.
                const double shade = 220 + 30 * std::sin(x * 0.02) * std::cos(y * 0.017);
                px[0] = static_cast<uint8_t>(shade);
                px[1] = static_cast<uint8_t>(shade - 8);
                px[2] = static_cast<uint8_t>(shade - 20);
            }
        }
        const size_t stride = (kWidth + 7) / 8;
        q.red.assign(stride * kHeight, 0);
        q.blue.assign(stride * kHeight, 0);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // Strokes fill the first 9 of every 40 rows and run 56 pixels wide with gaps of 7.
                // The row tests below split them at row 1200, so no pixel is set in both masks.
                const bool ink = (y % 40) < 9 && ((x / 7) % 9) != 8 && x > 200 && x < 2280;
                if (ink && y > 300 && y < 1200) {
                    // The leftmost pixel is the highest bit: x = 203 falls in byte 25 and sets
                    // 0x80 >> 3 = 0x10.
                    q.red[y * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
                } else if (ink && y >= 1200 && y < 3200) {
                    q.blue[y * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
                }
            }
        }
        q.picture.resize(800 * 600);
        for (size_t i = 0; i < q.picture.size(); ++i) {
            q.picture[i] = static_cast<uint8_t>((i * 7) % 251);
        }
        // 800 pixels at 1 bit take 100 bytes a row; all bits are set, so the mask covers the whole
        // picture.
        q.pictureMask.assign(100 * 600, 0xFF);
        return q;
    }();
    return p;
}

// Wraps packed rows, with the stride taken from the header. It is handed a bare pointer, so data
// must stay alive while the reader is in use; the static page ensures that.
RstRead* raw(const std::vector<uint8_t>& data, const RstHeader& h) {
    return static_cast<RstRead*>(RstReadRawFromByteArray::create(
        data.data(), h, static_cast<uint32_t>(h.raw_line_bytes()), false, false));
}

RstMRCCanvas* canvas() {
    const Page& p = page();
    using Canvas = RstMRCCanvas;
    Canvas* c =
        Canvas::create(kWidth, kHeight, Canvas::ConstantColor({255, 255, 255}, RstColorType::rgb(), 8));
    // The rectangles are left, right, top, bottom with inclusive ends. This one spans the full
    // page, twice the 1240 x 1754 source in each direction, so the background must be scaled up.
    c->objects.push_back(Canvas::UnmaskedImage::create(
        raw(p.background, header(kWidth / 2, kHeight / 2, 8, 3, RstColorType::rgb())),
        {0, kWidth - 1, 0, kHeight - 1}));
    c->objects.push_back(
        Canvas::MaskedColor::create(Canvas::ConstantColor({200, 20, 20}, RstColorType::rgb(), 8),
                                    raw(p.red, header(kWidth, kHeight, 1, 1, RstColorType::gray_reverse())),
                                    {0, kWidth - 1, 0, kHeight - 1}));
    c->objects.push_back(
        Canvas::MaskedColor::create(Canvas::ConstantColor({20, 40, 190}, RstColorType::rgb(), 8),
                                    raw(p.blue, header(kWidth, kHeight, 1, 1, RstColorType::gray_reverse())),
                                    {0, kWidth - 1, 0, kHeight - 1}));
    // The rectangle is exactly 800 x 600 (2299 - 1500 + 1 and 2999 - 2400 + 1), so the picture
    // needs no scaling. It lies within the rows of the blue text.
    c->objects.push_back(Canvas::MaskedImage::create(
        raw(p.picture, header(800, 600, 8, 1, RstColorType::gray())),
        raw(p.pictureMask, header(800, 600, 1, 1, RstColorType::gray_reverse())), {1500, 2299, 2400, 2999}));
    return c;
}

// Time of the latest copy pass, in seconds; it stays 0 if BM_Memcpy was filtered out, and
// BM_Compose then prints no ratio.
double g_memcpySeconds = 0;

void BM_Memcpy(benchmark::State& state) {
    std::vector<uint8_t> from(static_cast<size_t>(kWidth) * kHeight * 3, 7), to(from.size());
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        g_memcpySeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
}

void BM_Compose(benchmark::State& state) {
    page();
    const RstScale::Linear command;
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // Built inside the timed part, because reading to the end uses up the sources; the setup
        // therefore counts towards the result.
        RstMRCCanvas* c = canvas();
        RstRead* composed = RstComposeMRCCanvas::create(c, 1.0, command);
        std::vector<uint8_t> line(static_cast<size_t>(composed->line_bytes()));
        int lines = 0;
        while (composed->read(line.data()) > 0) {
            ++lines;
        }
        composed->release();
        benchmark::DoNotOptimize(lines);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    if (g_memcpySeconds > 0) {
        std::printf("compose / memcpy of the page: %.1f\n", seconds / g_memcpySeconds);
    }
}

} // namespace

// Benchmarks run in the order they are registered, so this one must stay ahead of BM_Compose.
BENCHMARK(BM_Memcpy)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compose)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
