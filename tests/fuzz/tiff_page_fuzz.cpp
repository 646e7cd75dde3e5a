// TIFF page reading: the first page's header, then its reader (every strip decoder the page names) to the
// last line.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "compactpdf/rst/formats/RstFormatServices.h"
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/tiff/RstReadTIFF.h"
#include "tests/fuzz/RasterFuzzSupport.h"
#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RstFormatServices::install(); // LZW strips too, as the library reads them
    ByteArrayInputStorage storage(data, static_cast<int32_t>(size));
    try {
        RstPrivateHeaderPtr<RstReadTIFFHeader> header(
            RstReadTIFF::private_header(&storage, RstReadTIFF::kReadFlags));
        if (header == nullptr)
            return 0;
        RstRootPtr reader(RstReadTIFF::create(&storage, header.get(), false));
        sdfuzz::drain(reader.get_as<RstRead>());
    } catch (const RstStatus&) {
    }
    return 0;
}
