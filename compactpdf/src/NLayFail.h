#pragma once
// Error exit of the library's own checks: every check names its source unit and line.

#include "compactpdf/src/SState.h"

#include <cstdlib>

/// Takes the error exit with code -1 for a failed check in `unit` (".\src\XML.cpp" etc.).
/// Below an entry point a recovery point is always armed; should none be, the process
/// ends rather than run on with broken state.
[[noreturn]] inline void NLay_Fail(SState* ctx, const char* unit, int line) {
    SState_ErrorExit(ctx, unit, line, -1);
    std::abort();
}
