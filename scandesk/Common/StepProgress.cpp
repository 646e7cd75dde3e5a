/*
 * Scales consecutive operations into one callback range: SetProgressSteps resets the base, then
 * each report adds its step's share to it, so half of step two of three gives 15000 of 30000.
 */
#include "scandesk/Common/StepProgress.h"

namespace {
constexpr int32_t kStepUnits = 10000;
ComProgressCallback g_callback = nullptr;
int32_t g_steps = 0;
int32_t g_base = 0;
int32_t g_last = 0;
} // namespace

int32_t SetProgressSteps(ComProgressCallback callback, int32_t steps) {
    g_callback = callback;
    g_steps = steps;
    g_base = 0;
    g_last = 0;
    return steps * kStepUnits;
}

int ReportStepProgress(int32_t done, int32_t total, void* user) {
    if (g_callback == nullptr)
        return 1;
    // Strictly less, so a repeated done value stays in the same step.
    if (done < g_last)
        g_base += kStepUnits;
    g_last = done;
    const int32_t within =
        total > 0 ? static_cast<int32_t>(static_cast<double>(done) / static_cast<double>(total) * kStepUnits)
                  : 0;
    return g_callback(within + g_base, g_steps * kStepUnits, user);
}
