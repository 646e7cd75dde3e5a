#pragma once

#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstPrivateHeader.h"
#include "compactpdf/rst/pdf/RstPDFDocumentInfo.h"

#include <cstdint>
#include <memory>
#include <string>

class InputStorage;

/// The document information of a PDF file as its page headers share it: the fields the writer takes,
/// then the page count and the modification date. Texts are UTF-8 (UTF-16 texts are converted); a text
/// the document does not give is empty.
class RstReadPDFDocumentInfo : public RstPDFDocumentInfo {
public:
    uint32_t page_count = 0;
    std::string modification_date;
};

/// The header of one page of a PDF file: resolution and size of the page's raster, its rotation, a
/// summary raster header of its images and the document information shared by every header of the file.
/// Made by RstReadPDF::private_header and next(); given back through release(), which also frees the
/// headers of the following pages made through next().
class RstReadPDFHeader : public RstPrivateHeader {
public:
    /// A header of page n (0: page 1, with the headers of all pages chained behind it) over storage,
    /// sharing info when given (the document part is then not read again). Nothing is read until
    /// initialize().
    RstReadPDFHeader(InputStorage* storage, uint32_t n, std::shared_ptr<RstReadPDFDocumentInfo> info);
    ~RstReadPDFHeader() override;

    /// The number of pages of the PDF document in storage, 0 for a document of none; -1 when the parser
    /// cannot read the document (encrypted, its cross-reference table or its page tree broken) or the
    /// storage has no name.
    static int32_t document_page_count(InputStorage* storage);

    /// Reads the document information (first header of a file only) and the page. False, without a report,
    /// for a storage without a name, a file the parser cannot read, a page number above the page count
    /// or a page whose records cannot be read; -1 "RstReadPDFHeader::initialize()" for memory.
    bool initialize();

    /// The header of the next page, made once and kept by this header; null after the last page or when
    /// that page cannot be read (-1 "RstReadPDFHeader::next()" for memory).
    RstReadPDFHeader* next();

    const RstHeader& rst_header() const { return m_header; }
    uint32_t page() const { return m_page; }
    int32_t rotation() const { return m_rotation; }
    uint32_t x_resolution() const { return m_xResolution; }
    uint32_t y_resolution() const { return m_yResolution; }
    /// The page box in the raster's pixels and the raster's top-left corner in it.
    int32_t page_width() const { return m_pageWidth; }
    int32_t page_height() const { return m_pageHeight; }
    int32_t content_left() const { return m_contentLeft; }
    int32_t content_top() const { return m_contentTop; }
    /// The page shows text invisibly (an OCR layer), which its raster does not carry.
    bool has_invisible_text() const { return m_invisibleText; }
    const RstReadPDFDocumentInfo& document() const { return *m_info; }

private:
    bool read_document();
    bool read_page();

    uint32_t m_page;
    int32_t m_rotation = 0;
    uint32_t m_xResolution = 0;
    uint32_t m_yResolution = 0;
    int32_t m_pageWidth = 0;
    int32_t m_pageHeight = 0;
    int32_t m_contentLeft = 0;
    int32_t m_contentTop = 0;
    bool m_invisibleText = false;
    InputStorage* m_storage;
    std::unique_ptr<RstReadPDFHeader> m_next;
    bool m_nextTried = false;
    bool m_nextOk = false;
    RstHeader m_header;
    std::shared_ptr<RstReadPDFDocumentInfo> m_info;
};
