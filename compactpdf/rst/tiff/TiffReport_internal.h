#pragma once
// File-local helpers of the TIFF folder that several of its sources share.

#include "compactpdf/rst/bilevel/RstEncodeMH.h"
#include "compactpdf/rst/bilevel/RstEncodeMMR.h"
#include "compactpdf/rst/bilevel/RstEncodeMR.h"
#include "compactpdf/rst/framework/RstEnvironment.h"

#include <cstdint>

namespace rst_tiff_internal {

/// Reports a status through the environment, naming no node. The default observer throws.
inline void report(int32_t status, const char* text) {
    RstEnvironment::instance()->report(nullptr, status, text);
}

/// The T.4 encoder (compression 3: one-dimensional, or two-dimensional with K 4 above 100 dpi and 2
/// otherwise when bit 0 of t4Options is set; EOLs byte-aligned when bit 2 is) or the T.6 encoder (any
/// other compression) of a strip of source.
inline RstRoot* fax_encoder(RstRoot* source, int compression, uint32_t t4Options, int32_t yDpi) {
    if (compression == 3) {
        const bool align = (t4Options & 4u) != 0;
        if ((t4Options & 1u) == 0) {
            const RstMHOption o(/*end_of_data=*/true, /*uncompressed_mode=*/false, /*eol=*/true,
                                /*reserved=*/false, align);
            return RstEncodeMH::create(source, &o);
        }
        const RstMROption o(/*end_of_data=*/true, /*uncompressed_mode=*/false, /*reserved=*/false, align,
                            yDpi > 100 ? 4 : 2);
        return RstEncodeMR::create(source, &o);
    }
    const RstMMROption o(/*end_of_data=*/true, /*uncompressed_mode=*/false, /*byte_align=*/false);
    return RstEncodeMMR::create(source, &o);
}

} // namespace rst_tiff_internal
