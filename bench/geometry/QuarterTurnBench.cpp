// The quarter turn of an A4 300 dpi page (2480 x 3508) by the block rotator against the line rotator, for
// 1-bit, 8-bit grey and 24-bit colour pages, at 90 and 270 degrees. Each case turns the page and reads every
// output line; the page source serves lines from memory. Prints the time ratio line / block. Not run by CI.

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/geometry/RstRotate90.h"
#include "compactpdf/rst/geometry/RstRotate90Block.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 2480;
constexpr int kHeight = 3508;

/// Bytes of one line of the page of bits per pixel.
int page_line_bytes(int bits) {
    return (kWidth * bits + 7) / 8;
}

/// A page of random bytes (noise costs a turn the same as text: every pixel is moved).
const std::vector<uint8_t>& page(int bits) {
    static std::map<int, std::vector<uint8_t>> pages;
    std::vector<uint8_t>& p = pages[bits];
    if (p.empty()) {
        std::mt19937 random(static_cast<uint32_t>(bits));
        p.resize(static_cast<size_t>(page_line_bytes(bits)) * kHeight);
        std::generate(p.begin(), p.end(), [&] { return static_cast<uint8_t>(random()); });
    }
    return p;
}

class PageSource : public RstRead {
public:
    explicit PageSource(int bits) : m_bits(bits) {}
    void header(RstHeader& out) override {
        out = RstHeader();
        out.width = kWidth;
        out.height = kHeight;
        out.bits_per_sample = m_bits == 1 ? 1 : 8;
        out.samples_per_pixel = m_bits == 24 ? 3 : 1;
        out.color_type = m_bits == 24 ? RstColorType::rgb() : RstColorType::gray();
    }
    int read(uint8_t* line) override {
        if (m_row >= kHeight) {
            return 0;
        }
        const int n = page_line_bytes(m_bits);
        std::memcpy(line, page(m_bits).data() + static_cast<size_t>(m_row++) * n, static_cast<size_t>(n));
        return n;
    }
    void reset() override { m_row = 0; }
    int line_bytes() override { return page_line_bytes(m_bits); }

private:
    int m_bits;
    int m_row = 0;
};

std::map<std::string, double>& seconds() {
    static std::map<std::string, double> best;
    return best;
}

/// Turns the page of bits by angle, block-wise or by the line rotator, and reads every output line.
void turn(benchmark::State& state, int bits, int angle, bool block) {
    const std::string name =
        std::to_string(bits) + " bit, " + std::to_string(angle) + (block ? " block" : " line");
    page(bits);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        RstRoot* node = block ? RstRotate90Block::create(new PageSource(bits), angle)
                              : RstRotate90::create(new PageSource(bits), angle, false);
        auto* reader = dynamic_cast<RstRead*>(node);
        std::vector<uint8_t> line(static_cast<size_t>(reader->line_bytes()));
        while (reader->read(line.data()) > 0) {
            benchmark::DoNotOptimize(line.data());
        }
        node->release();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        auto [it, fresh] = seconds().emplace(name, s);
        if (!fresh) {
            it->second = std::min(it->second, s);
        }
    }
}

void BM_Turn(benchmark::State& state) {
    turn(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), state.range(2) != 0);
}

} // namespace

BENCHMARK(BM_Turn)
    ->ArgsProduct({{1, 8, 24}, {90, 270}, {0, 1}})
    ->ArgNames({"bits", "angle", "block"})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nline rotator time / block rotator time (best of each):\n");
    for (int bits : {1, 8, 24}) {
        for (int angle : {90, 270}) {
            const std::string key = std::to_string(bits) + " bit, " + std::to_string(angle);
            const double line = seconds()[key + " line"];
            const double block = seconds()[key + " block"];
            std::printf("  %-16s line %7.1f ms  block %7.1f ms  ratio %5.2f\n", key.c_str(), line * 1000,
                        block * 1000, line / block);
        }
    }
    return 0;
}
