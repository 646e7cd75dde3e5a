/*
 * Turns a callback's refusal into an exception, so copy loops need no cancel checks.
 */
#include "scandesk/Common/ComProgress.h"

#include "scandesk/Common/ComErrors.h"

void ComProgress_Report(ComProgressCallback progress, int32_t done, int32_t total, void* user) {
    if (progress != nullptr && progress(done, total, user) == 0)
        ComThrow(kComErrCancelled);
}
