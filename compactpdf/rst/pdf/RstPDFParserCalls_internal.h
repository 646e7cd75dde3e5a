#pragma once
// The calls of the PDF parser that the page reader and the page header make, each run with the PDF parser
// lock held: the parser keeps its whole state in process-wide variables, so one parse runs at a time.

#include "compactpdf/rst/framework/RstGlobalMutex.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rst_pdf_read {

/// The process-wide PDF parser lock.
RstGlobalMutex& parser_lock();

/// What the parser tells of a document: page count, version (major x 10 + minor) and the texts of its
/// document information, each as the bytes the file gives (absent when the file gives none).
struct DocumentSummary {
    uint32_t page_count = 0;
    int32_t version = 0;
    std::optional<std::string> title;
    std::optional<std::string> author;
    std::optional<std::string> subject;
    std::optional<std::string> keywords;
    std::optional<std::string> creator;
    std::optional<std::string> producer;
    std::optional<std::string> creation_date;
    std::optional<std::string> modification_date;
};

/// Prepares the parser's memory, opens the file at path and starts the parser: 0, or the parser's code
/// (-1 for a file that cannot be opened) after what the earlier steps made has been released.
int pdf_parse_open(const std::string& path);
/// Reads the document: 0 or a code.
int pdf_parse_document(DocumentSummary& summary);
/// What a page's parse makes of its filtered images: their data decoded, or their records only.
enum class PageImages { Decoded, RecordsOnly };

/// Interprets page n (1 <= n <= page count) and copies its records out of the parser's list: the head
/// with its rotation word (32 bytes), the object records (96 bytes each) and the end record (8 bytes).
/// decoded gets one entry per record: the data the parser decoded for it (records of coding
/// kPdfImtCodingDecoded), empty for the others, and for every record with RecordsOnly. 0 or a code.
int pdf_parse_page(uint32_t n, std::vector<std::vector<uint8_t>>& records,
                   std::vector<std::vector<uint8_t>>& decoded, PageImages images = PageImages::Decoded);
/// Ends the parser and, when that succeeds, closes the file and frees the parser's memory: the code of
/// the parser's end.
int pdf_parse_close();
/// A parser code as a raster status: 0 gives 1, 1 gives -13, 20 gives -50, a code of a document the
/// parser cannot follow (2 to 7, 11, 14, 16) -3, any other (13, no memory) 0.
int32_t pdf_parse_status(int code);

} // namespace rst_pdf_read
