/*
 * Keeps one process-wide policy pointer that can be read and swapped, while CreateImageFile works
 * independently of it and builds a CWinFile from the path alone.
 */
#include "scandesk/Common/CreateFilePolicy.h"

#include <new>

#include "scandesk/Common/CWinFile.h"
#include "scandesk/Common/ComErrors.h"

namespace {
CreateFilePolicyFn g_policy = &CreateFilePolicy_Memory;
}

int CreateFilePolicy_Memory() {
    return 1;
}

int CreateFilePolicy_Disk() {
    return 1;
}

CreateFilePolicyFn CreateFilePolicy_Current() {
    return g_policy;
}

// Answering the previous policy lets a caller put it back afterwards.
CreateFilePolicyFn CreateFilePolicy_Install(CreateFilePolicyFn policy) {
    const CreateFilePolicyFn previous = g_policy;
    g_policy = policy;
    return previous;
}

int GetCreateFilePolicy() {
    return 0;
}

CComFile* CreateImageFile(const char* path, int, uint32_t) {
    CComFile* file = new (std::nothrow) CWinFile(path);
    if (file == nullptr)
        ComThrow(kComErrOutOfMemory);
    return file;
}
