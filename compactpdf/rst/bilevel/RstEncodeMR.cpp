/*
 * Builds the MR encoder node: the source is checked and, for packed lines, wrapped before the node
 * is made with the width and height of its header.
 */
#include "compactpdf/rst/bilevel/RstEncodeMR.h"

#include "compactpdf/rst/bilevel/RstEncodeCCITTNode_internal.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"

#include <new>

RstRoot* RstEncodeMR::create(RstRoot* source, const RstMROption* option) {
    RstCreateGuard guard(source);
    RstHeader h;
    RstRead* runs = rst_ccitt_node::run_line_source(source, "RstEncodeMR::create()", &h);
    if (runs == nullptr) {
        return nullptr;
    }
    // In T.4, K allows at most K - 1 two-dimensional lines after a one-dimensional one, so 4 means
    // up to three in a row.
    RstMROption chosen(/*end_of_data=*/true, /*uncompressed_mode=*/false, /*reserved=*/false,
                       /*byte_align=*/false,
                       /*k=*/4);
    if (option != nullptr) {
        chosen = *option;
    }
    return rst_create_end(new (std::nothrow) RstEncodeMR(runs, h.width, h.height, chosen), guard);
}

RstEncodeMR::RstEncodeMR(RstRead* source, int32_t width, int32_t height, const RstMROption& mrOption)
    : RstEncodeCCITTNodeT<RstEncodeMRLine, RstHeader::CODING_MR>(source, width, height, mrOption) {}
