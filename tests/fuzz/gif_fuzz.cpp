// GIF files: the probe, then the reader over the file, read to the last line.

#include <cstddef>
#include <cstdint>

#include "compactpdf/rst/formats/RstFormatServices.h"
#include "compactpdf/rst/formats/RstReadGIF.h"
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"
#include "tests/fuzz/RasterFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RstFormatServices::install();
    ByteArrayInputStorage storage(data, static_cast<int32_t>(size));
    try {
        RstPrivateHeaderPtr<RstReadGIFHeader> header(RstReadGIF::private_header(&storage));
    } catch (const RstStatus&) {
    }
    try {
        RstRootPtr reader(RstReadGIF::create(&storage, nullptr));
        sdfuzz::drain(reader.get_as<RstRead>());
    } catch (const RstStatus&) {
    }
    return 0;
}
