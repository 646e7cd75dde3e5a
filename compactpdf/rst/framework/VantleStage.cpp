/*
 * Builds a stage that does no image work: its first two callbacks repeat the stored status, so a
 * failure reaches callers through the usual calls.
 */
#include "compactpdf/rst/framework/VantleStage.h"

#include <cstdlib>

namespace {

int32_t status_answer(VantleStage* stage, void*) {
    return stage == nullptr ? -2 : stage->status;
}

int32_t status_free(VantleStage* stage) {
    if (stage == nullptr) {
        return -2;
    }
    // Pairs with the calloc in rstCreateStatusStage(); delete would not match.
    std::free(stage);
    return 1;
}

} // namespace

VantleStage* rstCreateStatusStage(int32_t status) {
    auto* stage = static_cast<VantleStage*>(std::calloc(1, sizeof(VantleStage)));
    if (stage == nullptr) {
        return nullptr;
    }
    stage->status = status;
    stage->callback1 = status_answer;
    stage->callback2 = status_answer;
    stage->callback3 = status_free;
    return stage;
}
