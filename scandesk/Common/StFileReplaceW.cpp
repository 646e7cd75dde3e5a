#include "scandesk/Common/StFileReplaceW.h"

#include <new>

#include "platform/base/LastError.h"
#include "platform/base/WinError.h"
#include "platform/files/WinFiles.h"
#include "scandesk/Common/CWinFile.h"
#include "scandesk/Common/ComErrors.h"
#include "scandesk/Common/ComMem.h"

namespace {
size_t Length(const WCHAR* s) {
    size_t n = 0;
    while (s[n] != 0)
        ++n;
    return n;
}
} // namespace

StFileReplaceW::StFileReplaceW() : m_path(nullptr), m_work(nullptr) {}

StFileReplaceW::~StFileReplaceW() {
    try {
        Commit();
    } catch (...) {
        // The work file stays under its own name; the old file is untouched.
    }
    DropWork();
    m_path = static_cast<WCHAR*>(ComMem_Free(m_path));
}

void StFileReplaceW::DropWork() {
    delete m_work;
    m_work = nullptr;
}

void StFileReplaceW::Prepare(const WCHAR* path, const WCHAR* suffix) {
    const size_t pathLength = Length(path);
    const size_t suffixLength = Length(suffix);
    if (pathLength + suffixLength >= MAX_PATH)
        ComThrow(ERROR_FILENAME_EXCED_RANGE);
    WCHAR name[MAX_PATH];
    for (size_t i = 0; i < pathLength; ++i)
        name[i] = path[i];
    for (size_t i = 0; i <= suffixLength; ++i)
        name[pathLength + i] = suffix[i];
    WCHAR* kept = ComMem_DupW(path);
    CWinFile* work = nullptr;
    try {
        work = new (std::nothrow) CWinFile(name);
    } catch (...) {
        ComMem_Free(kept);
        throw;
    }
    if (work == nullptr) {
        ComMem_Free(kept);
        ComThrow(kComErrOutOfMemory);
    }
    DropWork();
    ComMem_Free(m_path);
    m_path = kept;
    m_work = work;
}

void StFileReplaceW::Commit() {
    if (m_work == nullptr)
        return;
    m_work->Close();
    // The work file takes the place of an existing file in one move, so that a failure leaves
    // either the old file or the new one under the path, never neither.
    if (!MoveFileExW(m_work->NameW(), m_path, MOVEFILE_REPLACE_EXISTING))
        ComThrow(GetLastError());
    DropWork();
}

void StFileReplaceW::Abandon() {
    if (m_work == nullptr)
        return;
    m_work->Close();
    if (m_work->Exists())
        m_work->Delete();
    DropWork();
}
