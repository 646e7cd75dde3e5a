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
        chosen = *option;
    }
    return rst_create_end(new (std::nothrow) RstEncodeMMR(runs, h.width, h.height, chosen), guard);
}

RstEncodeMMR::RstEncodeMMR(RstRead* source, int32_t width, int32_t height, const RstMMROption& mmrOption)
    : RstProcess(source), RstEncodeMMRLine(width, height, mmrOption) {}

void RstEncodeMMR::header(RstHeader& out) {
    out = RstHeader(source());
    out.coding = RstHeader::CODING_MMR;
    out.sample_format = RstHeader::SAMPLE_UNSIGNED;
}

bool RstEncodeMMR::initiate() {
    // Run lines of a source that reports a larger line size than the largest maximal-run line still fit.
    set_run_buffer_bytes(source()->line_bytes());
    return init();
}

int RstEncodeMMR::read(uint8_t* dest) { return rst_ccitt_node::read_code(*this, dest); }

int RstEncodeMMR::skip(int n) {
    const int skipped = source()->skip(n);
    return skip_lines(skipped);
}

void RstEncodeMMR::reset() {
    source()->reset();
    reset_lines();
}

int32_t RstEncodeMMR::read_runs(void* runs) { return source()->read(static_cast<uint8_t*>(runs)); }
