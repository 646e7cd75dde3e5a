#pragma once
// Progress callbacks of the toolkit: called with (done, total, user value); an answer of 0
// asks to cancel, and the operation then throws 1 after cleaning up.

#include <cstdint>

using ComProgressCallback = int (*)(int32_t done, int32_t total, void* user);

/// Calls the callback when there is one; throws 1 when it answers 0.
void ComProgress_Report(ComProgressCallback progress, int32_t done, int32_t total, void* user);
