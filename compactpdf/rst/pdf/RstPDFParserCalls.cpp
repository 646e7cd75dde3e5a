/*
 * Wraps one parse of a PDF file in calls that run in order: open, document, pages, close. What the
 * parser tells is copied or moved into the caller's strings and vectors, because closing frees the
 * parser's memory. No function here takes the lock itself, so the caller holds parser_lock() from
 * before the open until after the close. Failures come back as parser codes, which
 * pdf_parse_status() turns into raster statuses.
 */
#include "compactpdf/rst/pdf/RstPDFParserCalls_internal.h"

#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/pdf/RstPDFPageRecords_internal.h"
#include "compactpdf/rst/pdf/parser/PdfParser.h"

namespace rst_pdf_read {
namespace {

/// A document text: its bytes up to the two zero bytes that end it (a UTF-16 text ends at a zero unit).
std::optional<std::string> text_of(const char* text) {
    if (text == nullptr) {
        return std::nullopt;
    }
    const auto* b = reinterpret_cast<const unsigned char*>(text);
    // The second byte is looked at only when the first is FE or FF, so an empty text is not read
    // past its end.
    const bool utf16 = (b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0xFF && b[1] == 0xFE);
    size_t n = 0;
    if (utf16) {
        // The scan goes by whole units after the mark, since one byte of a unit may be zero: FE FF
        // 00 41 00 00 stops at n = 4 and gives four bytes, mark included.
        n = 2;
        while (b[n] != 0 || b[n + 1] != 0) {
            n += 2;
        }
    } else {
        while (b[n] != 0) {
            ++n;
        }
    }
    return std::string(text, n);
}

size_t record_bytes(const PdfImageList* node, bool head) {
    if (head) {
        return kParserHeadBytes;
    }
    return node->record[0] == kEndKind ? kEndBytes : kObjectBytes;
}

} // namespace

RstGlobalMutex& parser_lock() {
    return rstPDFParserLock();
}

int pdf_parse_open(const std::string& path) {
    rstPDFPoolCreate();
    if (rstPDFFileOpen(path.c_str()) != 0) {
        rstPDFPoolDestroy();
        return -1;
    }
    const int code = rstPDFParserBegin();
    // After a failure here the file and the pool are already gone, so the caller must not call
    // pdf_parse_close().
    if (code != 0) {
        rstPDFParserEnd();
        rstPDFFileClose();
        rstPDFPoolDestroy();
    }
    return code;
}

int pdf_parse_document(DocumentSummary& summary) {
    PdfDocumentSummary s{};
    const int code = rstPDFDocumentOpen(&s);
    if (code != 0) {
        return code;
    }
    summary.page_count = s.page_count > 0 ? static_cast<uint32_t>(s.page_count) : 0;
    summary.version = s.version;
    summary.title = text_of(s.title);
    summary.author = text_of(s.author);
    summary.subject = text_of(s.subject);
    summary.keywords = text_of(s.keywords);
    summary.creator = text_of(s.creator);
    summary.producer = text_of(s.producer);
    summary.creation_date = text_of(s.creation_date);
    summary.modification_date = text_of(s.mod_date);
    return 0;
}

int pdf_parse_page(uint32_t n, std::vector<std::vector<uint8_t>>& records,
                   std::vector<std::vector<uint8_t>>& decoded, PageImages images) {
    PdfImageList* head = nullptr;
    const int code = images == PageImages::RecordsOnly ? rstPDFPageReadRecords(static_cast<int>(n), &head)
                                                       : rstPDFPageRead(static_cast<int>(n), &head);
    if (code != 0) {
        return code;
    }
    // Both lists stay untouched when the parse fails; from here they grow together, so decoded[i]
    // belongs to records[i].
    records.clear();
    decoded.clear();
    bool first = true;
    for (PdfImageList* node = head; node != nullptr; node = node->next) {
        decoded.emplace_back();
        decoded.back().swap(node->data);
        std::vector<uint8_t> bytes(record_bytes(node, first));
        // The words are stored as little-endian bytes, whatever the machine's order.
        for (size_t i = 0; i < bytes.size() / 4; ++i) {
            set_word(bytes.data(), static_cast<int>(i), node->record[i]);
        }
        // The head is told by its place, so its first word is not taken for a kind.
        const bool end = !first && node->record[0] == kEndKind;
        records.push_back(std::move(bytes));
        first = false;
        if (end) {
            break;
        }
    }
    return 0;
}

int pdf_parse_close() {
    const int code = rstPDFParserEnd();
    if (code == 0) {
        rstPDFFileClose();
        rstPDFPoolDestroy();
    }
    return code;
}

int32_t pdf_parse_status(int code) {
    switch (code) {
    case 0:
        return RST_TRUE;
    case 1:
        return INVALID_ATTRIBUTE;
    case 20:
        return NOT_IMPLEMENTED;
    case PDF_CODE_TYPE:
    case PDF_CODE_BAD_VALUE:
    case PDF_CODE_STACK_FULL:
    case PDF_CODE_STACK_EMPTY:
    case PDF_CODE_HEADER_LONG:
    case PDF_CODE_MISSING:
    case PDF_CODE_FILE:
    case PDF_CODE_ENCRYPTED:
    case PDF_CODE_ROTATE:
        // A document the parser cannot follow (damaged, or beyond what it reads) is bad data, which
        // refuses its page; it is no failure of memory or of the program.
        return INVALID_DATA;
    // The -1 of pdf_parse_open() lands here too. This failure is 0 and not negative, so callers
    // compare with RST_TRUE.
    default:
        return RST_FALSE;
    }
}

} // namespace rst_pdf_read
