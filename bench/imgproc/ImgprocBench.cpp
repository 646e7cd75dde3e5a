// The application's row scalers and rotation engine on an A4 300 dpi colour page (2480 x 3508 x 3
// bytes) held in one image data block: each scaler down to 100 dpi and to an 80 x 60 thumbnail in
// bands of 64 output rows, and the three-shear rotation of the page's first 256 x 256 tile, against
// one memcpy of the page. Not run by CI.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "scandesk/Image/CImageData.h"
#include "scandesk/imgproc/CScaleImage.h"
#include "scandesk/imgproc/RotationEngine.h"

namespace {

constexpr int32_t kWidth = 2480;
constexpr int32_t kHeight = 3508;
constexpr int32_t kRowBytes = kWidth * 3;

/// The page as one block (made once, before the first timed pass).
CImageData& Page() {
    static std::unique_ptr<CImageData> page = [] {
        auto block = std::make_unique<CImageData>(ImageBounds{kWidth, kHeight, 0, 0, kWidth, kHeight}, 0);
        block->Allocate({7, kRowBytes, 3, 1, nullptr});
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                uint8_t* p = block->Row(y) + x * 3;
                const bool ink = (y % 40) < 9 && ((x / 7) % 9) != 8 && y > 300 && y < 3200;
                const double shade = 200 + 40 * std::sin(x * 0.01) * std::cos(y * 0.013);
                p[0] = ink ? 30 : static_cast<uint8_t>(shade);
                p[1] = ink ? 30 : static_cast<uint8_t>(shade - 10);
                p[2] = ink ? 40 : static_cast<uint8_t>(shade - 25);
            }
        return block;
    }();
    return *page;
}

void BM_Memcpy(benchmark::State& state) {
    CImageData& page = Page();
    std::vector<uint8_t> copy(static_cast<size_t>(kRowBytes) * kHeight);
    for (auto _ : state) {
        std::memcpy(copy.data(), page.GetBuffer(), copy.size());
        benchmark::DoNotOptimize(copy.data());
    }
}

/// The whole page through the scaler, band by band; the source block of a band is a view of the
/// page's rows (outside rows are not needed by the page's own bands).
void BM_Scale(benchmark::State& state) {
    const int method = static_cast<int>(state.range(0));
    const int32_t dw = static_cast<int32_t>(state.range(1)), dh = static_cast<int32_t>(state.range(2));
    CImageData& page = Page();
    for (auto _ : state) {
        std::unique_ptr<CScaleImage> scaler(CScaleImage::Create(method));
        scaler->Init({kWidth, kHeight}, {dw, dh});
        const ScaleSize band{dw, 64};
        scaler->Prepare(scaler->SourceBandSize(band), band);
        CImageData destination({dw, dh, 0, 0, 0, 0}, 0);
        while (!scaler->IsDone()) {
            IntRect s, o;
            scaler->NextBand(&s, &o);
            const int32_t top = std::max(s.top, 0), bottom = std::min(s.bottom, kHeight);
            CImageData source({kWidth, kHeight, s.left, top, s.right, bottom}, 0);
            source.SetBuffer({7, kRowBytes, 3, 1, nullptr}, page.Row(top) + s.left * 3);
            source.SetOwned(0);
            destination.SetBounds({dw, dh, o.left, o.top, o.right, std::min(o.bottom, dh)});
            destination.Allocate({7, dw * 3, 3, 1, nullptr});
            scaler->Scale(&source, &destination);
            benchmark::DoNotOptimize(destination.GetBuffer());
        }
    }
}

void BM_RotateTile(benchmark::State& state) {
    CImageData& page = Page();
    RotationEngine engine(IntRect(0, 0, kWidth, kHeight), 0.05);
    const IntRect tile(512, 512, 768, 768);
    const IntRect s = engine.SourceRectForTile(tile);
    for (auto _ : state) {
        CImageData source({kWidth, kHeight, s.left, s.top, s.right, s.bottom}, 0);
        source.SetBuffer({7, kRowBytes, 3, 1, nullptr}, page.Row(s.top) + s.left * 3);
        source.SetOwned(0);
        CImageData work({kWidth, kHeight, tile.left, tile.top, tile.right, tile.bottom}, 0);
        work.Allocate({7, 256 * 3, 3, 1, nullptr});
        engine.RotateBand(&source, &work);
        benchmark::DoNotOptimize(work.GetBuffer());
    }
}

} // namespace

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scale)
    ->Args({CScaleImage::kNeighbor, 827, 1169})
    ->Args({CScaleImage::kAverage, 827, 1169})
    ->Args({CScaleImage::kBilinear, 827, 1169})
    ->Args({CScaleImage::kAverage, 80, 60})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RotateTile)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
