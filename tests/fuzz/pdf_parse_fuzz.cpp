// PDF parser: the interface sequence of the page reader over the input as a file (the parser reads files
// by name), then every page of the document up to the fourth.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include <unistd.h>

#include "compactpdf/rst/formats/RstFormatServices.h"
#include "compactpdf/rst/pdf/parser/PdfParser.h"

namespace {

// One private file per process, rewritten for each input and removed when the process ends.
struct InputFile {
    InputFile() {
        const char* dir = std::getenv("TMPDIR");
        path = std::string(dir != nullptr ? dir : "/tmp") + "/pdf_parse_fuzzXXXXXX";
        const int fd = mkstemp(&path[0]);
        if (fd >= 0) {
            close(fd);
        }
    }
    ~InputFile() { unlink(path.c_str()); }
    std::string path;
};

const std::string& input_path() {
    static const InputFile file;
    return file.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RstFormatServices::install();
    const std::string& path = input_path();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    std::lock_guard<RstGlobalMutex> lock(rstPDFParserLock());
    rstPDFPoolCreate();
    if (rstPDFFileOpen(path.c_str()) != 0) {
        rstPDFPoolDestroy();
        return 0;
    }
    if (rstPDFParserBegin() == 0) {
        PdfDocumentSummary summary{};
        if (rstPDFDocumentOpen(&summary) == 0) {
            for (int n = 1; n <= summary.page_count && n <= 4; ++n) {
                PdfImageList* head = nullptr;
                if (rstPDFPageRead(n, &head) != 0) {
                    break;
                }
            }
        }
    }
    rstPDFParserEnd();
    rstPDFFileClose();
    rstPDFPoolDestroy();
    return 0;
}
