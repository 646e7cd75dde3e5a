// Packed bilevel morphology as a graph of two-input pixel operations: the source is fanned out and each
// shifted copy is combined into the running result, first along the rows, then (over a fan-out that holds
// 2n + 1 lines) down the columns.
#include "compactpdf/rst/ops/RstBilevelMorphology.h"
#include "compactpdf/rst/ops/RstFilter1RLE.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstDivide.h"
#include "compactpdf/rst/framework/RstDivideReader.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/ops/RstPixelBinaryOperation.h"
#include "compactpdf/rst/ops/RstPixelBinaryOperationCommand.h"

namespace {

RstRoot* shifted_combination(RstRoot* source, uint32_t n, const RstPixelBinaryOperationCommand& command,
                             bool dilate, const char* text) {
    RstCreateGuard guard(source);
    if (dynamic_cast<RstRead*>(source) == nullptr || n == 0 || n > 4096) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, text);
        return nullptr;
    }
    const RstHeader h(source);
    if (h.bits_per_sample != 1 || h.samples_per_pixel != 1 || h.sample_format != RstHeader::SAMPLE_UNSIGNED) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, text);
        return nullptr;
    }
    if (h.coding == RstHeader::CODING_RLE_BILEVEL) {
        RstRoot* node =
            dilate ? RstExpansionFilter1RLE::create(source, n) : RstShrinkFilter1RLE::create(source, n);
        if (node != nullptr) {
            guard.disarm();
        }
        return node;
    }
    if (h.coding != RstHeader::CODING_RAW) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, text);
        return nullptr;
    }
    const int32_t k = static_cast<int32_t>(n);
    // Along the rows: every copy is read in step with the result.
    RstDivide* rows = RstDivide::create(static_cast<RstRead*>(source), 1, 0);
    if (rows == nullptr) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, text);
        return nullptr;
    }
    RstRoot* result = rows->create_reader();
    for (int32_t i = 1; i <= k && result != nullptr; ++i) {
        result = RstPixelBinaryOperation::create(result, rows->create_reader(), &command, i, 0);
        if (result != nullptr) {
            result = RstPixelBinaryOperation::create(result, rows->create_reader(), &command, -i, 0);
        }
    }
    if (result == nullptr) {
        return nullptr;
    }
    // Down the columns: copies run up to n lines ahead of or behind the result.
    RstDivide* columns = RstDivide::create(static_cast<RstRead*>(result), 2, 2 * k + 1);
    if (columns == nullptr) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, text);
        return nullptr;
    }
    result = columns->create_reader();
    for (int32_t i = 1; i <= k && result != nullptr; ++i) {
        result = RstPixelBinaryOperation::create(result, columns->create_reader(), &command, 0, i);
        if (result != nullptr) {
            result = RstPixelBinaryOperation::create(result, columns->create_reader(), &command, 0, -i);
        }
    }
    if (result == nullptr) {
        return nullptr;
    }
    return rst_create_end_node(result, guard);
}

} // namespace

RstRoot* RstExpansionFilter1::create(RstRoot* source, uint32_t n) {
    static const RstPixelOrCommand kOr;
    return shifted_combination(source, n, kOr, true, "RstExpansionFilter1::create()");
}

RstRoot* RstShrinkFilter1::create(RstRoot* source, uint32_t n) {
    static const RstPixelAndCommand kAnd;
    return shifted_combination(source, n, kAnd, false, "RstShrinkFilter1::create()");
}
