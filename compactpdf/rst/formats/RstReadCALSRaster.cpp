/*
 * Builds the reader chain for CALS raster files: coded bytes, then MMR decoding into runs, then
 * runs into pixel lines. The outer create() can probe for a missing header and adds the last
 * stage; the run-producing create() can be used alone by callers that want runs.
 */
#include "compactpdf/rst/formats/RstReadCALSRaster.h"
#include "compactpdf/rst/formats/Formats_internal.h"

#include "compactpdf/rst/bilevel/RstDecodeMMR.h"
#include "compactpdf/rst/formats/FormatChain_internal.h"
#include "compactpdf/rst/formats/ProbeHeader_internal.h"
#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstReadCode.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/ops/RstDecodeRLE.h"
#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"

#include <memory>
#include <new>

namespace {
using rst_formats_internal::report;
} // namespace

RstReadCALSRasterHeader* RstReadCALSRaster::private_header(InputStorage* storage) {
    return rst_formats_internal::probe_header<RstReadCALSRasterHeader>(storage, "RstReadCALSRaster", 3);
}

RstRead* RstReadCALSRaster::create(InputStorage* storage, const RstCALSRasterHeader* header,
                                   int bitOrderMode) {
    return rst_formats_internal::create_with_probe(
        storage, header, "RstReadCALSRaster::create()", &private_header, [&](const RstCALSRasterHeader* h) {
            // The inner chain delivers runs, so RstDecodeRLE has to come last to give ordinary
            // lines.
            return formatchain::then(RstReadCALSRasterAndConvertToRLE::create(storage, h, bitOrderMode),
                                     [](RstRoot* n) { return RstDecodeRLE::create(n); });
        });
}

RstRead* RstReadCALSRasterAndConvertToRLE::create(InputStorage* storage, const RstCALSRasterHeader* header,
                                                  int bitOrderMode) {
    const char* const text = "RstReadCALSRasterAndConvertToRLE::create()";
    // No probe runs at this level, so a null header is refused. Of the bit order modes only 0, 1
    // and 3 are accepted; 2 is reported as a bad parameter.
    if (storage == nullptr || storage->bad() || header == nullptr ||
        (bitOrderMode != 0 && bitOrderMode != 1 && bitOrderMode != 3)) {
        report(INVALID_PARAM, text);
        return nullptr;
    }
    // Mode 3 follows the header: a bit_order() of 1 gives mode 1, any other value mode 0. Modes 0
    // and 1 override whatever the header says.
    const int mode = bitOrderMode == 3 ? (header->bit_order() == 1 ? 1 : 0) : bitOrderMode;
    const RstMMROption option(true, false, false);
    return formatchain::then(RstReadCode::create(storage, header->header(), mode == 1),
                             [&](RstRoot* n) { return RstDecodeMMR::create(n, &option); });
}
