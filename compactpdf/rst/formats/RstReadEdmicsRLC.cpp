/*
 * Reads EDMICS RLC files in two layers: RstReadEdmicsRLCAndConvertToRLE turns the coded lines into
 * run lines, and RstReadEdmicsRLC packs those runs into bits. Neither layer seeks, so the order of
 * probe first and line data second matters.
 */
#include "compactpdf/rst/formats/RstReadEdmicsRLC.h"
#include "compactpdf/rst/formats/Formats_internal.h"

#include "compactpdf/rst/formats/RstDecodeRLCToRLE.h"
#include "compactpdf/rst/formats/FormatChain_internal.h"
#include "compactpdf/rst/formats/ProbeHeader_internal.h"
#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"
#include "compactpdf/rst/framework/RstReadCode.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/ops/RstDecodeRLE.h"

namespace {
using rst_formats_internal::report;
} // namespace

RstReadEdmicsRLCHeader* RstReadEdmicsRLC::private_header(InputStorage* storage) {
    return rst_formats_internal::probe_header<RstReadEdmicsRLCHeader>(storage, "RstReadEdmicsRLC");
}

// With a null header the probe runs at the current position and the line data is read from where
// it stops. A caller that has already probed must keep the storage at the end of the header.
RstRead* RstReadEdmicsRLC::create(InputStorage* storage, const RstEdmicsRLCHeader* header) {
    const char* const text = "RstReadEdmicsRLC::create()";
    if (storage == nullptr || storage->bad()) {
        report(INVALID_PARAM, text);
        return nullptr;
    }
    // Holds the probed header for the whole call, because header points to it while the chain is
    // built.
    RstPrivateHeaderPtr<RstReadEdmicsRLCHeader> probed;
    if (header == nullptr) {
        probed.reset(private_header(storage));
        if (!probed) {
            report(UNKNOWN_FORMAT, text);
            return nullptr;
        }
        header = probed.get();
    }
    return formatchain::then(RstReadEdmicsRLCAndConvertToRLE::create(storage, header),
                             [](RstRoot* n) { return RstDecodeRLE::create(n); });
}

RstRead* RstReadEdmicsRLCAndConvertToRLE::create(InputStorage* storage, const RstEdmicsRLCHeader* header) {
    if (storage == nullptr || storage->bad() || header == nullptr) {
        report(INVALID_PARAM, "RstReadEdmicsRLCAndConvertToRLE::create()");
        return nullptr;
    }
    // The bytes go to the decoder in their stored bit order. This layer does not probe, so a null
    // header is an error here.
    return formatchain::then(RstReadCode::create(storage, header->header(), /*bitReverse=*/false),
                             [](RstRoot* n) { return RstDecodeRLCToRLE::create(static_cast<RstRead*>(n)); });
}
