// JPEG decoding: a reader over the stream (headers, tables, baseline and progressive scans) to the last line.

#include <cstddef>
#include <cstdint>

#include "compactpdf/rst/formats/RstFormatServices.h"
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/jpeg/RstReadJPEG.h"
#include "tests/fuzz/RasterFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RstFormatServices::install();
    ByteArrayInputStorage storage(data, static_cast<int32_t>(size));
    try {
        RstRootPtr reader(RstReadJPEG::create(&storage, nullptr, nullptr));
        sdfuzz::drain(reader.get_as<RstRead>());
    } catch (const RstStatus&) {
    }
    return 0;
}
