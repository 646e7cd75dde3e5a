#include "scandesk/codecs/CImgToFile.h"

#include <new>

#include "scandesk/Common/CComFile.h"
#include "scandesk/Common/CreateFilePolicy.h"
#include "scandesk/codecs/CImgToJPEG.h"
#include "scandesk/codecs/WriterErrors_internal.h"

namespace {
// The output file of a save collects the writers' small pieces (text lines, ASCII85 groups, JPEG
// bytes) and goes to the disk in pieces of this size.
constexpr int32_t kOutputBufferSize = 0x40000;
} // namespace

CImgToFile::~CImgToFile() {
    if (m_ownsFile)
        delete m_pFile;
}

void CImgToFile::Attach(CImgOption* option, CComFile* file) {
    if (file == nullptr || m_pFile != nullptr)
        throw kErrRefused;
    m_type = GetType();
    m_pOption = option;
    m_pFile = file;
    m_ownsFile = false;
}

void CImgToFile::Open(CImgOption* option, const char* path) {
    if (path == nullptr || m_pFile != nullptr)
        throw kErrRefused;
    m_type = GetType();
    m_pOption = option;
    m_pFile = CreateImageFile(path, GetCreateFilePolicy(), 0);
    m_ownsFile = true;
    m_pFile->SetBufferSize(kOutputBufferSize);
}

void CImgToFile::AbandonPage() {
    throw kErrRefused;
}

void CImgToFile::KeepEndedPages() {
    throw kErrRefused;
}

void CImgToFile::Close() {
    if (m_ownsFile) {
        // A failed write of the last buffered bytes fails the save: the file object stays, so
        // that AbandonOutput can remove what was written.
        m_pFile->Flush();
        delete m_pFile;
        m_pFile = nullptr;
        m_ownsFile = false;
        m_fileOpened = false;
    }
}

void CImgToFile::AbandonOutput() noexcept {
    if (m_pFile == nullptr || !m_fileOpened)
        return;
    try {
        m_pFile->Close();
        m_pFile->Delete();
    } catch (...) {
        // Nothing more can be done for a file that cannot be removed; the failure that led here is
        // the one reported.
    }
    m_fileOpened = false;
}

CImgToFile* CImgToFile::CreateJpegWriter() {
    auto* writer = new (std::nothrow) CImgToJPEG();
    if (writer == nullptr)
        throw kComErrOutOfMemory;
    return writer;
}
