// JBIG T.43 (colour and grey) streams: the reader over the stream to its last line.

#include <cstddef>
#include <cstdint>

#include "compactpdf/rst/formats/RstFormatServices.h"
#include "compactpdf/rst/bilevel/RstReadJBIGT43.h"
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "tests/fuzz/RasterFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RstFormatServices::install();
    ByteArrayInputStorage storage(data, static_cast<int32_t>(size));
    try {
        RstRootPtr reader(RstReadJBIGT43::create(&storage, nullptr));
        sdfuzz::drain(reader.get_as<RstRead>());
    } catch (const RstStatus&) {
    }
    return 0;
}
