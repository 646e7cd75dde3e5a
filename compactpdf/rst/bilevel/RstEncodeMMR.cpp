/*
 * Builds the MMR encoder node from a checked source and an option, passing the image size found by
 * the check on to the line encoder.
 */
#include "compactpdf/rst/bilevel/RstEncodeMMR.h"

#include "compactpdf/rst/bilevel/RstEncodeCCITTNode_internal.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"

#include <new>

RstRoot* RstEncodeMMR::create(RstRoot* source, const RstMMROption* option) {
    RstCreateGuard guard(source);
    RstHeader h;
    RstRead* runs = rst_ccitt_node::run_line_source(source, "RstEncodeMMR::create()", &h);
    if (runs == nullptr) {
        return nullptr;
    }
    RstMMROption chosen(/*end_of_data=*/true, /*uncompressed_mode=*/false, /*byte_align=*/false);
    if (option != nullptr) {
        // The option is copied here and again into the line encoder, so the node does not refer to
        // the caller's object after create.
        chosen = *option;
    }
    return rst_create_end(new (std::nothrow) RstEncodeMMR(runs, h.width, h.height, chosen), guard);
}

RstEncodeMMR::RstEncodeMMR(RstRead* source, int32_t width, int32_t height, const RstMMROption& mmrOption)
    : RstEncodeCCITTNodeT<RstEncodeMMRLine, RstHeader::CODING_MMR>(source, width, height, mmrOption) {}
