/*
 * Builds the MH encoder node: checks the source, settles on an option, and hands the new node and
 * the guard to rst_create_end.
 */
#include "compactpdf/rst/bilevel/RstEncodeMH.h"

#include "compactpdf/rst/bilevel/RstEncodeCCITTNode_internal.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"

#include <new>

RstRoot* RstEncodeMH::create(RstRoot* source, const RstMHOption* option) {
    RstCreateGuard guard(source);
    RstHeader h;
    // h is filled only when the checks pass; for packed lines runs is a run-line encoder put over
    // source, while h still describes source itself.
    RstRead* runs = rst_ccitt_node::run_line_source(source, "RstEncodeMH::create()", &h);
    if (runs == nullptr) {
        return nullptr;
    }
    RstMHOption chosen(/*end_of_data=*/true, /*uncompressed_mode=*/false, /*eol=*/true, /*reserved=*/false,
                       /*byte_align=*/false);
    if (option != nullptr) {
        chosen = *option;
    }
    return rst_create_end(new (std::nothrow) RstEncodeMH(runs, h.width, h.height, chosen), guard);
}

RstEncodeMH::RstEncodeMH(RstRead* source, int32_t width, int32_t height, const RstMHOption& mhOption)
    : RstEncodeCCITTNodeT<RstEncodeMHLine, RstHeader::CODING_MH>(source, width, height, mhOption) {}
