/*
 * Builds the chain that turns a grey page into a two-valued one by local contrast. RstDivide fans
 * the source out to two readers, each branch is averaged and clamped on its own, and
 * RstPixelCompare2 joins them again. The guard on the source stays armed until the whole chain
 * stands.
 */
#include "compactpdf/rst/geometry/RstReduceTone256To2DynmicBinalization.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstDivide.h"
#include "compactpdf/rst/framework/RstDivideReader.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/GeometryReport_internal.h"
#include "compactpdf/rst/ops/RstPixelCompare2.h"
#include "compactpdf/rst/ops/RstAverageFilterN.h"
#include "compactpdf/rst/ops/RstLimitValue.h"

#include <algorithm>

using rstgeometry::fail;

namespace {

/// A box mean over side x side with a copied outline, clamped to [lower, upper].
RstRoot* clamped_mean(RstRoot* branch, uint32_t side, uint8_t lower, uint8_t upper) {
    // Halving rounds down: a side of 15 gives 7, the exact middle of 0..14, while 16 gives 8, just
    // past the middle of 0..15.
    const int32_t s = static_cast<int32_t>(side);
    RstRoot* mean = RstAverageFilterN<1>::create(branch, RstFilterWindow{s, s, s / 2, s / 2}, nullptr);
    if (mean == nullptr) {
        return nullptr;
    }
    return RstLimitValue::create(mean, lower, upper);
}

} // namespace

RstRoot* RstReduceTone256To2DynmicBinalization::create(RstRoot* source,
                                                       const RstDynamicBinalizationParams& params,
                                                       int divideMode) {
    constexpr const char* kText = "RstReduceTone256To2DynmicBinalization::create";
    RstCreateGuard guard(source);
    auto* reader = dynamic_cast<RstRead*>(source);
    // A window above 4096 is refused like one of 0, which also keeps the later casts to signed
    // values in range.
    if (reader == nullptr || params.small_window == 0 || params.large_window == 0 ||
        params.small_window > 4096 || params.large_window > 4096) {
        return fail(INVALID_PARAM, kText);
    }
    const RstHeader h(source);
    // With a colour map the bytes would be palette indices, and their mean would not be a grey
    // level.
    if (h.bits_per_sample != 8 || h.samples_per_pixel != 1 || h.colormap ||
        h.coding != RstHeader::CODING_RAW) {
        return fail(INVALID_DATA, kText);
    }
    // In mode 2 the count follows the larger window, so windows of 15 and 51 give 51; the other
    // modes get a fixed 8.
    const int n = divideMode == 2 ? static_cast<int>(std::max(params.small_window, params.large_window)) : 8;
    RstDivide* divide = RstDivide::create(reader, divideMode, n);
    if (divide == nullptr) {
        return nullptr;
    }
    RstRoot* first = divide->create_reader();
    RstRoot* second = divide->create_reader();
    if (first == nullptr || second == nullptr) {
        return nullptr;
    }
    RstRoot* small = clamped_mean(first, params.small_window, params.small_lower, params.small_upper);
    if (small == nullptr) {
        return nullptr;
    }
    RstRoot* large = clamped_mean(second, params.large_window, params.large_lower, params.large_upper);
    if (large == nullptr) {
        return nullptr;
    }
    // The operand order matters: with a threshold of 10, means of 140 (small) and 120 (large) give
    // the high value, and swapped they would give the low one.
    RstRoot* result =
        RstPixelCompare2::create(small, large, params.high_value, params.low_value, params.threshold);
    if (result == nullptr) {
        return nullptr;
    }
    guard.disarm();
    return result;
}
