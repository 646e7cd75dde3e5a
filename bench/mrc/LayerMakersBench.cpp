// The TIFF-FX MRC layer family on a colour page rendered at 400 dpi (heading, text, photograph): the
// stroke pattern match of one scale, the DEZOR text mask, and the three layers read to their ends. As a
// yardstick, the same page's 3 x 3 box average (one pass over the page through the ring buffer). Not run
// by CI.
//
//   bench_mrc_layers [--benchmark_filter=...]

#include "compactpdf/rst/colour/RstConvertLabToiLab.h"
#include "compactpdf/rst/colour/RstLABColorType.h"
#include "compactpdf/rst/colour/RstSelectChannel.h"
#include "compactpdf/rst/colour/RstTransformColorTo.h"
#include "compactpdf/rst/mrc/RstMakeMRC3Layers.h"
#include "compactpdf/rst/mrc/dezor/RstDRIFT.h"
#include "compactpdf/rst/mrc/zudaz/RstALiVEPatternMatch.h"
#include "compactpdf/rst/ops/RstAverageFilterN.h"
#include "tests/compactpdf/rst/mrc/ColourDocumentSupport.h"

#include <benchmark/benchmark.h>

namespace {

using opstest::Image;

Image g_page; // ITU Lab
Image g_grey; // inverted lightness

const Image& page() {
    if (g_page.width == 0) {
        const Image rgb = colourdoc::render(true, 400);
        g_page = opstest::drain(RstTransformColorTo::create(opstest::source_of(rgb, RstColorType::rgb()),
                                                            RstLABColorType::itu_instance()));
        g_grey = opstest::drain(
            RstSelectChannel::create(dynamic_cast<RstRead*>(RstConvertLabToiLab::create(
                                         opstest::source_of(g_page, RstLABColorType::itu_instance()))),
                                     0, RstColorType::lstar()));
    }
    return g_page;
}

/// Reads a node to its end and releases it.
void drain_node(RstRoot* node, benchmark::State& state) {
    auto* r = dynamic_cast<RstRead*>(node);
    if (r == nullptr) {
        state.SkipWithError("no node");
        return;
    }
    std::vector<uint8_t> line(static_cast<size_t>(std::max(r->line_bytes(), 1)) + 64);
    while (r->read(line.data()) > 0) {
    }
    node->release();
}

void BM_BoxAverage3x3(benchmark::State& state) {
    page();
    for (auto _ : state)
        drain_node(
            RstAverageFilterN<1>::create(opstest::source_of(g_grey), RstFilterWindow{3, 3, 1, 1}, nullptr),
            state);
}

void BM_PatternMatch(benchmark::State& state) {
    page();
    const auto kind = static_cast<uint32_t>(state.range(0));
    const RstKernel kernel = RstALiVEPatternMatch::pattern(kind);
    const uint8_t border = 0;
    for (auto _ : state)
        drain_node(RstALiVEPatternMatch::create(opstest::source_of(g_grey), &kernel, &border,
                                                RstALiVEPatternMatch::parameters(kind)),
                   state);
}

void BM_DEZORMask(benchmark::State& state) {
    const RstMRCParamWhiteBG param(static_cast<int32_t>(state.range(0)), 4, 1);
    for (auto _ : state)
        drain_node(RstDRIFT::create(opstest::source_of(page(), RstLABColorType::itu_instance()), &param, 0),
                   state);
}

void BM_ThreeLayers(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<RstRoot*> layers = RstMakeMRC3Layers::create_white_bg(
            opstest::source_of(page(), RstLABColorType::itu_instance()), 0);
        for (RstRoot* l : layers)
            drain_node(l, state);
    }
}

BENCHMARK(BM_BoxAverage3x3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PatternMatch)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DEZORMask)->Arg(0)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreeLayers)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
