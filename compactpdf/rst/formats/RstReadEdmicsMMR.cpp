/*
 * Reads EDMICS MMR files in two layers: RstReadEdmicsMMRAndConvertToRLE decodes the code to run
 * lines, and RstReadEdmicsMMR packs those runs into bits. The storage position links the steps, as
 * nothing here seeks between the probe and the reading of the code.
 */
#include "compactpdf/rst/formats/RstReadEdmicsMMR.h"
#include "compactpdf/rst/formats/Formats_internal.h"

#include "compactpdf/rst/bilevel/RstDecodeMMR.h"
#include "compactpdf/rst/bilevel/RstMMROption.h"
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

RstReadEdmicsMMRHeader* RstReadEdmicsMMR::private_header(InputStorage* storage) {
    return rst_formats_internal::probe_header<RstReadEdmicsMMRHeader>(storage, "RstReadEdmicsMMR");
}

// A caller that passes its own header must leave the storage at the start of the code. With a null
// header, the code is read from wherever the probe leaves the storage.
RstRead* RstReadEdmicsMMR::create(InputStorage* storage, const RstEdmicsMMRHeader* header) {
    const char* const text = "RstReadEdmicsMMR::create()";
    if (storage == nullptr || storage->bad()) {
        report(INVALID_PARAM, text);
        return nullptr;
    }
    RstPrivateHeaderPtr<RstReadEdmicsMMRHeader> probed;
    if (header == nullptr) {
        probed.reset(private_header(storage));
        if (!probed) {
            // This report comes on top of the one the probe makes itself when the file is EDMICS
            // MMR but broken.
            report(UNKNOWN_FORMAT, text);
            return nullptr;
        }
        header = probed.get();
    }
    return formatchain::then(RstReadEdmicsMMRAndConvertToRLE::create(storage, header),
                             [](RstRoot* n) { return RstDecodeRLE::create(n); });
}

RstRead* RstReadEdmicsMMRAndConvertToRLE::create(InputStorage* storage, const RstEdmicsMMRHeader* header) {
    if (storage == nullptr || storage->bad() || header == nullptr) {
        report(INVALID_PARAM, "RstReadEdmicsMMRAndConvertToRLE::create()");
        return nullptr;
    }
    const RstMMROption option(true, false, false);
    // Reversing each byte turns 0x01 into 0x80 before the MMR decoder sees it.
    return formatchain::then(RstReadCode::create(storage, header->header(), /*bitReverse=*/true),
                             [&](RstRoot* n) { return RstDecodeMMR::create(n, &option); });
}
