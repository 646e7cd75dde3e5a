// The full-page passes of the page image steps on an A4 300 dpi colour page (2480 x 3508 x 3 bytes), each
// against one memcpy of the page on the same machine: down sampling 300 -> 100 dpi (each method), auto
// level (YCbCr conversion, a 100 dpi analysis branch with its histogram, the level table) and the deskew's
// rotation. Prints the time ratios. Not run by CI.
//
// The page is made before the first timed pass, so that no pass pays for it.

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstTransformColorLUT.h"
#include "compactpdf/rst/colour/RstTransformColorTo.h"
#include "compactpdf/rst/framework/RstDivide.h"
#include "compactpdf/rst/framework/RstDivideReader.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/geometry/RstRotate.h"
#include "compactpdf/rst/geometry/RstScale.h"
#include "compactpdf/rst/ops/RstHistogram.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 2480;
constexpr int kHeight = 3508;
constexpr int kLineBytes = kWidth * 3;

/// A colour page with text-like strokes and smooth photo areas.
const std::vector<uint8_t>& page() {
    static const std::vector<uint8_t> pixels = [] {
        std::vector<uint8_t> p(static_cast<size_t>(kLineBytes) * kHeight);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                uint8_t* px = p.data() + static_cast<size_t>(y) * kLineBytes + static_cast<size_t>(x) * 3;
                const bool ink =
                    (y % 40) < 9 && ((x / 7) % 9) != 8 && y > 300 && y < 3200 && x > 200 && x < 2280;
                const double shade = 200 + 40 * std::sin(x * 0.01) * std::cos(y * 0.013);
                px[0] = ink ? 30 : static_cast<uint8_t>(shade);
                px[1] = ink ? 30 : static_cast<uint8_t>(shade - 10);
                px[2] = ink ? 40 : static_cast<uint8_t>(shade - 25);
            }
        }
        return p;
    }();
    return pixels;
}

/// Serves the page from memory.
class PageSource : public RstRead {
public:
    void header(RstHeader& out) override {
        out = RstHeader();
        out.width = kWidth;
        out.height = kHeight;
        out.bits_per_sample = 8;
        out.samples_per_pixel = 3;
        out.color_type = RstColorType::rgb();
    }
    int read(uint8_t* line) override {
        if (m_row >= kHeight) {
            return 0;
        }
        std::memcpy(line, page().data() + static_cast<size_t>(m_row++) * kLineBytes, kLineBytes);
        return kLineBytes;
    }
    void reset() override { m_row = 0; }
    int line_bytes() override { return kLineBytes; }

private:
    int m_row = 0;
};

/// Pulls every line of node and releases it.
size_t drain(RstRoot* node) {
    auto* reader = dynamic_cast<RstRead*>(node);
    std::vector<uint8_t> line(static_cast<size_t>(reader->line_bytes()) + 16);
    size_t bytes = 0;
    for (int n = reader->read(line.data()); n > 0; n = reader->read(line.data())) {
        bytes += static_cast<size_t>(n);
    }
    node->release();
    return bytes;
}

std::map<std::string, double>& seconds() {
    static std::map<std::string, double> s;
    return s;
}

/// Seconds of processor time this thread has used (its page faults included); unlike the wall clock it
/// does not count the time other processes on a loaded machine hold the processor.
double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void timed(benchmark::State& state, const std::string& name, const std::function<size_t()>& pass) {
    double best = 1e30;
    for (auto _ : state) {
        const double t0 = thread_seconds();
        benchmark::DoNotOptimize(pass());
        best = std::min(best, thread_seconds() - t0);
    }
    auto [it, fresh] = seconds().emplace(name, best);
    if (!fresh) {
        it->second = std::min(it->second, best);
    }
}

void BM_Memcpy(benchmark::State& state) {
    std::vector<uint8_t> copy(page().size());
    timed(state, "memcpy", [&] {
        std::memcpy(copy.data(), page().data(), page().size());
        benchmark::ClobberMemory();
        return copy.size();
    });
}

template <class Command> void down_sample(benchmark::State& state, const char* name) {
    timed(state, name, [] {
        const Command command;
        return drain(RstScale::create(new PageSource, kWidth / 3, kHeight / 3, &command));
    });
}

void BM_DownNearestNeighbor(benchmark::State& state) {
    down_sample<RstScale::NearestNeighbor>(state, "down sample 300->100 nearest neighbour");
}
void BM_DownLinear(benchmark::State& state) {
    down_sample<RstScale::Linear>(state, "down sample 300->100 linear");
}
void BM_DownTwoDimension(benchmark::State& state) {
    down_sample<RstScale::TwoDimension>(state, "down sample 300->100 two-dimension");
}
void BM_DownCubicConvolution(benchmark::State& state) {
    down_sample<RstScale::CubicConvolution>(state, "down sample 300->100 cubic");
}
void BM_DownProjection(benchmark::State& state) {
    down_sample<RstScale::Projection>(state, "down sample 300->100 projection");
}
void BM_DownMinLightness(benchmark::State& state) {
    down_sample<RstScale::MinLightness>(state, "down sample 300->100 min lightness");
}
void BM_DownMaxLightness(benchmark::State& state) {
    down_sample<RstScale::MaxLightness>(state, "down sample 300->100 max lightness");
}
void BM_DownBSpline(benchmark::State& state) {
    down_sample<RstScale::BSpline>(state, "down sample 300->100 B-spline");
}

void BM_AutoLevel(benchmark::State& state) {
    timed(state, "auto level (YCbCr)", [] {
        RstRoot* ycc = RstTransformColorTo::create(new PageSource, RstColorType::ycbcr());
        RstDivide* divide =
            RstDivide::create(dynamic_cast<RstRead*>(ycc), 4, 8); // the library's default for files
        RstRoot* chain = divide->create_reader();
        const RstScale::NearestNeighbor nn;
        RstRoot* analysis = RstScale::create(divide->create_reader(), kWidth / 3, kHeight / 3, &nn);
        RstHistogramDataList list;
        RstRoot* histogram = RstHistogram::create(analysis, &list);
        histogram->release();
        uint8_t table[3 * 256];
        for (int c = 0; c < 3; ++c) {
            for (int i = 0; i < 256; ++i) {
                table[c * 256 + i] = static_cast<uint8_t>(c == 0 ? std::min(255, i * 255 / 230) : i);
            }
        }
        return drain(RstTransformColorLUT::create(dynamic_cast<RstRead*>(chain), table, nullptr));
    });
}

void BM_DeskewRotation(benchmark::State& state) {
    timed(state, "deskew rotation (1.5 degrees, linear)", [] {
        static const uint8_t kWhite[3] = {255, 255, 255};
        return drain(RstRotate::create(new PageSource, -1.5, kWhite, 1));
    });
}

} // namespace

BENCHMARK(BM_Memcpy)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownNearestNeighbor)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownLinear)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownTwoDimension)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownCubicConvolution)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownProjection)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownMinLightness)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownMaxLightness)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownBSpline)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutoLevel)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeskewRotation)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    page();
    // Rounds alternate every pass with the memcpy, so load from other processes touches all alike; the
    // best time of each is kept.
    const int rounds = 5;
    benchmark::ConsoleReporter
        reporter; // one reporter for every round: the library's default is not reusable
    for (int r = 0; r < rounds; ++r) {
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    const double base = seconds()["memcpy"];
    std::printf(
        "\nfull-page pass / one memcpy of the page (%.1f ms), best of %d interleaved rounds, limit 20:\n",
        base * 1000, rounds);
    for (const auto& [name, s] : seconds()) {
        if (name != "memcpy") {
            std::printf("  %-44s %6.1f ms  ratio %5.1f%s\n", name.c_str(), s * 1000, s / base,
                        s / base <= 20 ? "" : "  OVER");
        }
    }
    return 0;
}
