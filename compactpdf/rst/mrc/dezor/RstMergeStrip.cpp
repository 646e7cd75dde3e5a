/*
 * Assembles one image from strips by nesting pixel operations. A constant background comes first,
 * and each strip becomes the second operand of a new operation whose first operand is everything
 * stacked so far; the last operation built is the reader handed back.
 */
#include "compactpdf/rst/mrc/dezor/RstMergeStrip.h"

#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/mrc/MrcReport_internal.h"
#include "compactpdf/rst/ops/RstGenerateConstantColorRasterRaw.h"
#include "compactpdf/rst/ops/RstPixelBinaryOperation.h"
#include "compactpdf/rst/ops/RstPixelBinaryOperationCommand.h"

RstRoot* RstMergeStrip::create(const std::vector<RstRoot*>& strips, const RstHeader& header, uint32_t step,
                               uint32_t overlap, const uint8_t* colour) {
    constexpr const char* kText = "RstMergeStrip::create()";
    RstCreateGuard guard(strips);
    bool anyNull = false;
    for (RstRoot* s : strips)
        anyNull = anyNull || s == nullptr;
    if (strips.empty() || anyNull || colour == nullptr) {
        rst_mrc_internal::report(INVALID_PARAM, kText);
        return nullptr;
    }
    RstRoot* base = RstGenerateConstantColorRaster::create(header, colour);
    if (base == nullptr)
        return nullptr;
    const RstPixelOpaqueCommand paste;
    const RstPixelOrCommand join;
    // Overlapping strips cover some rows twice, so OR keeps the set bits of both where pasting
    // would overwrite the earlier ones.
    const RstPixelBinaryOperationCommand* command =
        overlap == 0 ? static_cast<const RstPixelBinaryOperationCommand*>(&paste) : &join;
    for (size_t i = 0; i < strips.size(); ++i) {
        // Formed in 64 bits so that the product cannot wrap. With step 100 and height 250, strips
        // 0 to 2 land at rows 0, 100 and 200.
        const uint64_t row = static_cast<uint64_t>(i) * step;
        if (row >= static_cast<uint64_t>(header.height)) {
            // Nothing of this strip lies inside the merged image.
            strips[i]->release();
            continue;
        }
        base = RstPixelBinaryOperation::create(base, strips[i], command, 0, static_cast<int32_t>(row));
        if (base == nullptr) {
            for (size_t j = i + 1; j < strips.size(); ++j)
                strips[j]->release();
            return nullptr;
        }
    }
    guard.disarm();
    return base;
}
