#pragma once
// Multi-step progress: one callback reports several consecutive operations as steps of
// 10000 units each. The state is process-wide and belongs to the user-interface thread.

#include "scandesk/Common/ComProgress.h"

/// Stores the callback and the number of steps, restarts at step base 0; answers steps x 10000.
int32_t SetProgressSteps(ComProgressCallback callback, int32_t steps);
/// A ComProgressCallback: maps (done, total) of the current step into the whole range. A done
/// value below the previous one starts the next step. Answers 1 without a callback.
int ReportStepProgress(int32_t done, int32_t total, void* user);
