#include "scandesk/app/CImgLibFunc.h"

#include "scandesk/Common/ComErrors.h"
#include "scandesk/codecs/CImgToPDF.h"
#include "scandesk/codecs/CImgToTIFF2.h"

template <class Operation> bool CImgLibFunc::Guard(Operation operation) {
    if (m_pWriter == nullptr) {
        if (m_nError == 0)
            m_nError = -1;
        return false;
    }
    if (m_nError != 0)
        return false; // the output was let go with the first failure
    try {
        operation();
        return true;
    } catch (unsigned long code) {
        m_nError = static_cast<int>(static_cast<uint32_t>(code));
    } catch (...) {
        m_nError = -1;
    }
    LetGo();
    return false;
}

void CImgLibFunc::LetGo() noexcept {
    // A full disk or a file-size limit reached in page n leaves pages 1 to n-1 written whole: the
    // file is cut back to them and closed, so that it reads clean. Only a file holding no whole
    // page, or one that cannot be cut back, goes.
    const bool multipage = m_kind == WriterKind::MultipageTiff || m_kind == WriterKind::Pdf;
    if (multipage && m_pagesEnded > 0) {
        try {
            m_pWriter->KeepEndedPages();
            return;
        } catch (...) {
            // Cut back it cannot be: it goes whole, below.
        }
    }
    m_pagesEnded = 0;
    m_pagesWhole = 0;
    m_pWriter->AbandonOutput();
}

bool WriterKindOf(SaveFileType type, WriterKind* kind) {
    switch (type) {
    case SaveFileType::Tiff:
        *kind = WriterKind::Tiff;
        return true;
    case SaveFileType::Jpeg:
        *kind = WriterKind::Jpeg;
        return true;
    case SaveFileType::MultipageTiff:
    case SaveFileType::CompactPdf: // the TIFF the high-compression PDF is made from
        *kind = WriterKind::MultipageTiff;
        return true;
    case SaveFileType::Pdf:
        *kind = WriterKind::Pdf;
        return true;
    case SaveFileType::None:
        break;
    }
    return false;
}

CImgLibFunc::CImgLibFunc(WriterKind kind) : m_kind(kind) {
    try {
        switch (kind) {
        case WriterKind::Tiff:
        case WriterKind::MultipageTiff:
            m_pWriter = new CImgToTIFF2();
            break;
        case WriterKind::Jpeg:
            m_pWriter = CImgToFile::CreateJpegWriter();
            break;
        case WriterKind::Pdf:
            m_pWriter = new CImgToPDF();
            break;
        }
    } catch (unsigned long code) {
        m_nError = static_cast<int>(static_cast<uint32_t>(code));
    } catch (...) {
        m_nError = -1;
    }
    if (m_pWriter == nullptr && m_nError == 0)
        m_nError = -1;
}

CImgLibFunc::~CImgLibFunc() {
    delete m_pWriter;
}

bool CImgLibFunc::Open(CImgOption* option, const char* path) {
    if (m_nError != 0)
        return false;
    return Guard([&] { m_pWriter->Open(option, path); });
}

bool CImgLibFunc::BeginPage(CImgParam* page) {
    return Guard([&] { m_pWriter->BeginPage(page); });
}

bool CImgLibFunc::Write(const uint8_t* bytes, uint32_t count) {
    return Guard([&] { m_pWriter->Write(count, bytes); });
}

bool CImgLibFunc::EndPage() {
    return Guard([&] {
        m_pWriter->EndPage();
        ++m_pagesEnded;
        ++m_pagesWhole;
    });
}

bool CImgLibFunc::EndCutPage() {
    return Guard([&] {
        m_pWriter->EndPage();
        ++m_pagesEnded;
    });
}

void CImgLibFunc::Discard() {
    if (m_nError == 0)
        m_nError = -1;
    m_pagesEnded = 0;
    m_pagesWhole = 0;
    if (m_pWriter != nullptr)
        m_pWriter->AbandonOutput();
}

bool CImgLibFunc::AbandonPage() {
    return Guard([&] { m_pWriter->AbandonPage(); });
}

bool CImgLibFunc::Close() {
    return Guard([&] { m_pWriter->Close(); });
}

void CImgLibFunc::FailOutOfMemory() {
    if (m_nError != 0)
        return;
    m_nError = static_cast<int>(kComErrOutOfMemory);
    if (m_pWriter != nullptr)
        LetGo();
}
