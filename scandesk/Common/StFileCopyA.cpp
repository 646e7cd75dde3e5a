/*
 * Converts the ANSI strings to temporary UTF-16 copies for the UTF-16 Prepare and frees them
 * whether it returns or throws.
 */
#include "scandesk/Common/StFileCopyA.h"

#include "scandesk/Common/ComMem.h"

namespace {
constexpr int kCopyARefused = -200;
}

void StFileCopyA::Prepare(const char*, const char*) {
    throw kCopyARefused;
}

void StFileCopyA::Prepare(const char* source, const char* path, const char* suffix) {
    // Null from the start, so the handler can pass all three to ComMem_Free whichever conversion
    // failed.
    WCHAR* wide[3] = {nullptr, nullptr, nullptr};
    try {
        wide[0] = ComMem_AnsiToWide(source);
        wide[1] = ComMem_AnsiToWide(path);
        wide[2] = ComMem_AnsiToWide(suffix);
        StFileCopyW::Prepare(wide[0], wide[1], wide[2]);
    } catch (...) {
        for (WCHAR* w : wide)
            ComMem_Free(w);
        throw;
    }
    for (WCHAR* w : wide)
        ComMem_Free(w);
}
