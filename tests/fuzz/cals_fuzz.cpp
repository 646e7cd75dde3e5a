// CALS raster: the probe and the reader chain over the file, read to the last line.

#include <cstddef>
#include <cstdint>

#include "compactpdf/rst/formats/RstFormatServices.h"
#include "compactpdf/rst/formats/RstReadCALSRaster.h"
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "tests/fuzz/RasterFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RstFormatServices::install();
    ByteArrayInputStorage storage(data, static_cast<int32_t>(size));
    try {
        RstRootPtr reader(RstReadCALSRaster::create(&storage, nullptr, 3));
        sdfuzz::drain(reader.get_as<RstRead>());
    } catch (const RstStatus&) {
    }
    return 0;
}
