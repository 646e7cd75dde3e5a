// PDF page reading: the headers of every page (the parser reads the document, each page's image placements
// are rescaled into page records), then the composed raster of the first pages to their last line. The
// parser opens its file by name, so each input is written to a private temporary file first.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "compactpdf/rst/formats/RstFormatServices.h"
#include "compactpdf/rst/framework/FileInputStorage.h"
#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"
#include "compactpdf/rst/pdf/RstReadPDF.h"
#include "compactpdf/rst/pdf/RstReadPDFHeader.h"
#include "tests/fuzz/RasterFuzzSupport.h"
#include "tests/fuzz/ScratchFileFuzzSupport.h"

namespace {

/// The temporary file of this process, removed at exit.
const std::string& input_path() {
    static const std::string path = sdfuzz::makeScratchFile("pdf_page_fuzz");
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RstFormatServices::install();
    const std::string& path = input_path();
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) {
            return 0;
        }
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    try {
        FileInputStorage storage(path);
        RstPrivateHeaderPtr<RstReadPDFHeader> first(RstReadPDF::private_header(&storage, 0));
        if (!first) {
            return 0;
        }
        int pages = 0;
        for (RstReadPDFHeader* h = first.get(); h != nullptr && pages < 3; h = h->next(), ++pages) {
            try {
                RstRootPtr reader(RstReadPDF::create_from_header(&storage, h));
                sdfuzz::drain(reader.get_as<RstRead>());
            } catch (const RstStatus&) {
            }
        }
    } catch (const RstStatus&) {
    } catch (const FileBase::file_open_error&) {
    }
    return 0;
}
