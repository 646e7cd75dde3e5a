#include "scandesk/codecs/CImgToPDF.h"

#include <cstdint>
#include <new>

#include "scandesk/Common/CComFile.h"
#include "scandesk/Common/ComErrors.h"
#include "scandesk/codecs/CImgParam.h"
#include "scandesk/codecs/CPDFPage.h"
#include "scandesk/codecs/PdfText_internal.h"
#include "scandesk/codecs/WriterErrors_internal.h"

namespace {
constexpr double kMinimumPagePoints = 72.0001;
} // namespace

CImgToPDF::CImgToPDF() {
    try {
        m_xref = std::make_unique<CPDFXRefPart>();
        m_pages = std::make_unique<CPDFPageList>(m_treeNumber);
    } catch (const std::bad_alloc&) {
        throw kComErrOutOfMemory;
    }
}

CImgToPDF::~CImgToPDF() = default;

void CImgToPDF::Mark(int number) {
    m_xref->Add(number, m_file->GetPosition());
}

void CImgToPDF::Open(CImgOption* option, const char* path) {
    if (m_file != nullptr || m_closed) {
        throw kErrRefused;
    }
    CImgToFile::Open(option, path);
    m_pFile->OpenAlways(3);
    m_fileOpened = true;
    WriteHeader();
}

void CImgToPDF::Attach(CImgOption* option, CComFile* file) {
    if (m_file != nullptr || m_closed) {
        throw kErrRefused;
    }
    CImgToFile::Attach(option, file);
    WriteHeader();
}

void CImgToPDF::WriteHeader() {
    try {
        m_output = std::make_unique<CPDFOutputFile>(m_pFile);
    } catch (const std::bad_alloc&) {
        throw kComErrOutOfMemory;
    }
    if (m_ownsFile) {
        // The output buffers; the file it writes through must not, so that its bytes reach the
        // disk in the order the output writes them.
        m_pFile->SetBufferSize(0);
    }
    m_file = m_output.get();
    if (const auto* pdf = dynamic_cast<const CPdfOption*>(m_pOption)) {
        m_codings = *pdf;
    }
    pdf_text::Print(*m_file, "%%PDF-1.2\n\n");
    pdf_text::Print(*m_file, "%%catalog\n");
    Mark(m_catalogNumber);
    pdf_text::Print(*m_file, "%d 0 obj\n<<\n/Type /Catalog\n/Pages %d 0 R\n>>\nendobj\n", m_catalogNumber,
                    m_treeNumber);
    m_endedLength = m_file->GetPosition();
    m_endedXref = *m_xref;
    m_endedNextNumber = m_nextNumber;
}

void CImgToPDF::BeginPage(CImgParam* param) {
    using pdf_text::Print;
    if (m_file == nullptr || m_closed || m_image || param == nullptr) {
        throw kErrRefused;
    }
    m_pParam = param;
    const CImgParam& page = *param;
    // Checked before anything is written, so a refused page leaves the file as it was.
    if (page.m_colourKind < 1 || page.m_colourKind > 3 || page.m_width <= 0 || page.m_height <= 0 ||
        page.PackedRowLength() > INT32_MAX / 8 || page.m_bytesPerRow < page.PackedRowLength()) {
        throw kComErrPixelType;
    }
    try {
        const int pageNumber = TakeNumber();
        const int resources = TakeNumber();
        const int contents = TakeNumber();
        const int contentsLength = TakeNumber();
        const int image = TakeNumber();
        const int imageLength = TakeNumber();
        m_openPage = std::make_unique<CPDFPage>(pageNumber, m_treeNumber, resources, contents);
        m_contentsLength = contentsLength;

        Print(*m_file, "%%Resource\n");
        Mark(resources);
        Print(*m_file,
              "%d 0 obj\n<<\n/ProcSet [/PDF /ImageB /ImageC]\n/XObject << %s %d 0 R >>\n>>\nendobj\n\n",
              resources, "/Im0", image);

        // A resolution that is not a positive number (a 0-dpi page) would give an infinite page:
        // take the toolkit's default of 72 dots per inch instead, before any division.
        CImgParam imagePage = page;
        imagePage.m_resolution = page.m_resolution > 0 ? page.m_resolution : 72.0;
        m_image =
            std::make_unique<CPDFXObjImage>(image, imageLength, m_file, imagePage, m_codings, m_xref.get());
        m_image->Begin();
    } catch (const std::bad_alloc&) {
        throw kComErrOutOfMemory;
    }
}

void CImgToPDF::WritePageObjects(const CPDFXObjImage& image) {
    using pdf_text::Fixed2;
    using pdf_text::Print;
    // The page is as high as the rows that came: a page cut short (its transfer cancelled) ends
    // there, as a TIFF page does. An image that holds more rows than came (a JPEG frame declares
    // its height before its rows) is drawn with its top at the page's top, the rest off the page.
    const CImgParam& page = image.Page();
    const double w = page.m_width * 72.0 / page.m_resolution;
    const double h = image.RowsCame() * 72.0 / page.m_resolution;
    const double imageHeight = image.ImageRows() * 72.0 / page.m_resolution;
    const double pageWidth = w > kMinimumPagePoints ? w : kMinimumPagePoints;
    const double pageHeight = h > kMinimumPagePoints ? h : kMinimumPagePoints;
    m_openPage->m_x1 = pageWidth;
    m_openPage->m_y1 = pageHeight;
    const double x = w < pageWidth ? (pageWidth - w) * 0.5 : 0;
    const double y = (h < pageHeight ? (pageHeight - h) * 0.5 : 0) + h - imageHeight;

    Print(*m_file, "%%Image\n");
    Mark(m_openPage->m_contents);
    Print(*m_file, "%d 0 obj\n<<\n/Length %d 0 R\n>>\nstream\n", m_openPage->m_contents, m_contentsLength);
    const int32_t start = m_file->GetPosition();
    pdf_text::Text(*m_file, "q\n" + Fixed2(w) + " 0 0 " + Fixed2(imageHeight) + " " + Fixed2(x) + " " +
                                Fixed2(y) + " cm\n/Im0 Do\nQ");
    const int32_t end = m_file->GetPosition();
    Print(*m_file, "\nendstream\nendobj\n\n");
    Print(*m_file, "%%Length of Image\n");
    Mark(m_contentsLength);
    Print(*m_file, "%d 0 obj\n%d\nendobj\n\n", m_contentsLength, end - start);

    CPDFPage* written = m_openPage.get();
    written->m_parent = m_pages->ParentOfNext([this] { return TakeNumber(); });
    m_pages->Append(m_openPage.release());
    Print(*m_file, "%%page\n");
    Mark(written->m_number);
    written->Write(*m_file);
}

void CImgToPDF::Write(uint32_t length, const uint8_t* data) {
    if (!m_image) {
        throw kErrRefused;
    }
    m_image->Write(data, length);
}

int CImgToPDF::EndPage() {
    if (!m_image) {
        throw kErrRefused;
    }
    // The image goes whether or not its end succeeds: a failed page is not ended twice.
    std::unique_ptr<CPDFXObjImage> image = std::move(m_image);
    image->End();
    try {
        WritePageObjects(*image);
        WriteRevision();
        m_endedXref = *m_xref;
    } catch (const std::bad_alloc&) {
        throw kComErrOutOfMemory;
    }
    m_endedLength = m_file->GetPosition();
    m_endedPages = m_pages->Count();
    m_endedNextNumber = m_nextNumber;
    return 0;
}

void CImgToPDF::WriteRevision() {
    if (const int node = m_pages->LastNode()) {
        pdf_text::Print(*m_file, "%%pages\n");
        Mark(node);
        m_pages->WriteLastNode(*m_file);
    }
    pdf_text::Print(*m_file, "%%pages\n");
    Mark(m_treeNumber);
    m_pages->WriteTree(*m_file);
    m_xref->WriteSection(*m_file);
    pdf_text::Print(*m_file, "trailer\n<<\n/Size %d\n/Root %d 0 R\n", m_xref->Size(), m_catalogNumber);
    if (m_xref->PreviousPosition() != 0) {
        pdf_text::Print(*m_file, "/Prev %ld\n", static_cast<long>(m_xref->PreviousPosition()));
    }
    pdf_text::Print(*m_file, ">>\nstartxref\n%ld\n%%%%EOF\n", static_cast<long>(m_xref->Position()));
    m_output->Settle(m_xref->Position());
}

void CImgToPDF::KeepEndedPages() {
    if (m_file == nullptr || m_closed || m_endedPages == 0) {
        throw kErrRefused;
    }
    m_image.reset();
    m_openPage.reset();
    while (m_pages->Count() > m_endedPages) {
        m_pages->RemoveLast();
    }
    *m_xref = m_endedXref;
    m_nextNumber = m_endedNextNumber;
    // The last revision ends in its trailer: the file is whole there, and nothing more need be
    // written to a disk that may have no room.
    m_file->SetLength(m_endedLength);
    ReleaseFile();
}

void CImgToPDF::AbandonPage() {
    if (!m_image) {
        throw kErrRefused;
    }
    m_image.reset();
    m_openPage.reset(); // not yet in the page list: a page joins it when it ends
    *m_xref = m_endedXref;
    m_nextNumber = m_endedNextNumber;
    m_file->SetLength(m_endedLength);
    m_file->SetPosition(m_endedLength, 1);
}

void CImgToPDF::ReleaseFile() {
    m_output->Finish();
    m_closed = true;
    m_file = nullptr;
    m_output.reset();
    CImgToFile::Close();
}

void CImgToPDF::Close() {
    if (m_file == nullptr || m_closed) {
        throw kErrRefused;
    }
    if (m_image) {
        // A page left open is ended with the rows it has, so that every object the page refers to
        // exists and the cross-reference table stays whole.
        EndPage();
    }
    if (m_pages->Count() == 0) {
        pdf_text::Print(*m_file, "%%pages\n");
        Mark(m_treeNumber);
        m_pages->WriteTree(*m_file);
    }
    // One table of every object, the newest version of each: the finished file reads from it alone.
    m_xref->WriteTable(*m_file);
    pdf_text::Print(*m_file, "trailer\n<<\n/Size %d\n/Root %d 0 R\n>>\n", m_xref->Size(), m_catalogNumber);
    pdf_text::Print(*m_file, "startxref\n%ld\n%%%%EOF\n", static_cast<long>(m_xref->Position()));
    ReleaseFile();
}
