/*
 * Adds a source file object to the replace scope; Prepare sets up the work file and then the
 * source, and must come before CopySource, which uses both.
 */
#include "scandesk/Common/StFileCopyW.h"

#include <new>

#include "scandesk/Common/CWinFile.h"
#include "scandesk/Common/ComErrors.h"
#include "scandesk/Common/FileCopy.h"

namespace {
constexpr int kCopyWRefused = -200;
}

StFileCopyW::StFileCopyW() : m_source(nullptr) {}

StFileCopyW::~StFileCopyW() {
    delete m_source;
    m_source = nullptr;
}

void StFileCopyW::Prepare(const WCHAR*, const WCHAR*) {
    throw kCopyWRefused;
}

void StFileCopyW::Prepare(const WCHAR* source, const WCHAR* path, const WCHAR* suffix) {
    StFileReplaceW::Prepare(path, suffix);
    CWinFile* file = new (std::nothrow) CWinFile(source);
    if (file == nullptr)
        ComThrow(kComErrOutOfMemory);
    // The old source goes only once its replacement exists, so a failed allocation leaves m_source
    // unchanged.
    delete m_source;
    m_source = file;
}

void StFileCopyW::CopySource() {
    CopyFile(m_source, m_work, nullptr, nullptr);
}
