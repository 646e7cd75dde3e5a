/*
 * Converts path and suffix to temporary UTF-16 strings for the UTF-16 Prepare and frees both on
 * return and on a throw.
 */
#include "scandesk/Common/StFileReplaceA.h"

#include "scandesk/Common/ComMem.h"

void StFileReplaceA::Prepare(const char* path, const char* suffix) {
    WCHAR* widePath = ComMem_AnsiToWide(path);
    WCHAR* wideSuffix = nullptr;
    try {
        wideSuffix = ComMem_AnsiToWide(suffix);
        StFileReplaceW::Prepare(widePath, wideSuffix);
    } catch (...) {
        ComMem_Free(widePath);
        ComMem_Free(wideSuffix);
        throw;
    }
    ComMem_Free(widePath);
    ComMem_Free(wideSuffix);
}
