#pragma once
// Helpers of the PDF parser tests: a tiny PDF builder that computes offsets and the cross-reference
// table, a run of the parser's interface sequence over a file, and a run of one internal step.

#include "compactpdf/rst/pdf/parser/PdfParser.h"
#include "compactpdf/rst/pdf/parser/PdfParserRaise_internal.h"
#include "compactpdf/rst/pdf/parser/PdfParser_internal.h"
#include "tests/compactpdf/rst/pdf/PdfTestSupport.h"

#include <zlib.h>

#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace pdfparsetest {

/// data compressed by zlib (the FlateDecode format).
inline std::string zlib_of(const std::string& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(data.data()),
              static_cast<uLong>(data.size()), 9);
    out.resize(size);
    return out;
}

/// Builds a PDF file object by object; finish() appends the cross-reference table and the trailer.
class PdfBuilder {
public:
    explicit PdfBuilder(const std::string& header = "%PDF-1.4\n") : out(header) {}

    void add(int number, const std::string& body) {
        offsets[number] = out.size();
        out += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    }
    /// A stream object; /Length is added unless the entries give one.
    void add_stream(int number, const std::string& entries, const std::string& data) {
        const bool has_length = entries.find("/Length") != std::string::npos;
        add(number, "<< " + entries + (has_length ? "" : " /Length " + std::to_string(data.size())) +
                        " >>\nstream\n" + data + "\nendstream");
    }
    /// Appends the classic cross-reference section of every object added since the last finish, and the
    /// trailer; returns the whole file.
    std::string finish(const std::string& trailer = "/Root 1 0 R") {
        const size_t xref = out.size();
        int size = offsets.empty() ? 1 : offsets.rbegin()->first + 1;
        out += "xref\n0 " + std::to_string(size) + "\n";
        for (int n = 0; n < size; ++n) {
            char line[32];
            auto it = offsets.find(n);
            if (it == offsets.end()) {
                std::snprintf(line, sizeof line, "%010d %05d f \n", 0, n == 0 ? 65535 : 0);
            } else {
                std::snprintf(line, sizeof line, "%010zu %05d n \n", it->second, 0);
            }
            out += line;
        }
        out += "trailer\n<< /Size " + std::to_string(size) + " " + trailer + " >>\nstartxref\n" +
               std::to_string(xref) + "\n%%EOF\n";
        last_xref = xref;
        return out;
    }

    std::string out;
    std::map<int, size_t> offsets;
    size_t last_xref = 0;
};

/// One page document: 1 catalog, 2 pages, 3 page, 4 contents; `objects` adds numbers 5 and up.
inline std::string one_page(const std::string& content, const std::string& resources,
                            const std::function<void(PdfBuilder&)>& objects = nullptr,
                            const std::string& page_entries = "/MediaBox [0 0 595 842]") {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R " + page_entries + " /Resources " + resources +
                 " /Contents 4 0 R >>");
    b.add_stream(4, "", content);
    if (objects) {
        objects(b);
    }
    return b.finish();
}

struct Record {
    std::vector<uint32_t> words;
    size_t data_bytes = 0; ///< the image data the parser decoded into the record's node
    uint32_t kind() const { return words[PDF_IMT_KIND]; }
    uint32_t word(int at) const { return words[static_cast<size_t>(at)]; }
    float real(int at) const {
        float v;
        std::memcpy(&v, &words[static_cast<size_t>(at)], sizeof v);
        return v;
    }
    int32_t integer(int at) const { return static_cast<int32_t>(words[static_cast<size_t>(at)]); }
};

/// What one run of the interface sequence gave.
struct Parsed {
    int open = -1;
    int begin = -1;
    int document = -1;
    int page = -1;
    int end = -1;
    int page_count = -1;
    int version = -1;
    int invisible_text = -1; ///< text shown invisibly on the page read

    std::string title; // the bytes before the two closing zero bytes
    bool has_title = false;
    std::vector<uint32_t> head;
    std::vector<Record> records;
    std::vector<uint32_t> end_record;
};

inline std::string info_bytes(const char* text) {
    if (text == nullptr) {
        return {};
    }
    size_t n = 0;
    const bool utf16 = static_cast<uint8_t>(text[0]) == 0xFE && static_cast<uint8_t>(text[1]) == 0xFF;
    if (utf16) {
        while (text[n] != 0 || text[n + 1] != 0) {
            n += 2;
        }
    } else {
        n = std::strlen(text);
    }
    return std::string(text, n);
}

/// How a page is read: its images decoded (the page reader) or its records only (the page header).
enum class PageRead { Decoded, RecordsOnly };

/// Runs the interface sequence the page reader uses, under the parser lock; page 0 reads no page.
inline Parsed parse_file(const std::string& path, int page = 1, PageRead read = PageRead::Decoded) {
    std::lock_guard<RstGlobalMutex> lock(rstPDFParserLock());
    Parsed p;
    rstPDFPoolCreate();
    p.open = rstPDFFileOpen(path.c_str());
    if (p.open != 0) {
        rstPDFPoolDestroy();
        return p;
    }
    p.begin = rstPDFParserBegin();
    if (p.begin == 0) {
        PdfDocumentSummary summary{};
        summary.page_count = -1;
        p.document = rstPDFDocumentOpen(&summary);
        p.page_count = summary.page_count;
        p.version = summary.version;
        if (p.document == 0) {
            p.has_title = summary.title != nullptr;
            p.title = info_bytes(summary.title);
        }
        if (p.document == 0 && page > 0) {
            PdfImageList* head = nullptr;
            p.page =
                read == PageRead::Decoded ? rstPDFPageRead(page, &head) : rstPDFPageReadRecords(page, &head);
            p.invisible_text = rstPDFPageInvisibleText();
            if (p.page == 0) {
                p.head.assign(head->record, head->record + kPdfImtHeadWords);
                for (PdfImageList* node = head->next; node != nullptr; node = node->next) {
                    if (node->record[0] == kPdfImtEndKind) {
                        p.end_record.assign(node->record, node->record + kPdfImtEndWords);
                    } else {
                        p.records.push_back(
                            Record{{node->record, node->record + kPdfImtObjectWords}, node->data.size()});
                    }
                }
            }
        }
    }
    p.end = rstPDFParserEnd();
    rstPDFFileClose();
    rstPDFPoolDestroy();
    return p;
}

inline Parsed parse_bytes(const std::string& bytes, int page = 1, PageRead read = PageRead::Decoded) {
    const std::string path = pdftest::temp_path("parse.pdf");
    pdftest::write_file(path, bytes);
    return parse_file(path, page, read);
}

/// Runs body with the parser begun over a file of the given bytes; the parser code it raised, or 0.
inline int with_parser(const std::string& bytes, const std::function<void()>& body) {
    const std::string path = pdftest::temp_path("step.bin");
    pdftest::write_file(path, bytes);
    std::lock_guard<RstGlobalMutex> lock(rstPDFParserLock());
    rstPDFPoolCreate();
    if (rstPDFFileOpen(path.c_str()) != 0 || rstPDFParserBegin() != 0) {
        rstPDFParserEnd();
        rstPDFFileClose();
        rstPDFPoolDestroy();
        return -1;
    }
    int code = 0;
    try {
        body();
    } catch (const PdfRaised& raised) {
        code = raised.code;
    }
    rstPDFParserEnd();
    rstPDFFileClose();
    rstPDFPoolDestroy();
    return code;
}

/// The decoded bytes of a stream object read from the start of the bytes, or the code raised.
inline int decoded_stream(const std::string& object, std::string* out) {
    return with_parser(object, [&] {
        PdfStream* file = rstPDFStreamMake(0, -1);
        PdfObject* o = rstPDFReadObject(file);
        ASSERT_EQ(o->type, PDF_STREAM);
        for (int c = rstPDFStreamNext(o->stream); c >= 0; c = rstPDFStreamNext(o->stream)) {
            out->push_back(static_cast<char>(c));
        }
        rstPDFStreamClose(o->stream);
    });
}

} // namespace pdfparsetest
