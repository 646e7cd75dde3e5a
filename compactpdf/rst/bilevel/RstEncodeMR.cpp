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
    RstMROption chosen(/*end_of_data=*/true, /*uncompressed_mode=*/false, /*reserved=*/false, /*byte_align=*/false,
                       /*k=*/4);
    if (option != nullptr) {
        chosen = *option;
    }
    return rst_create_end(new (std::nothrow) RstEncodeMR(runs, h.width, h.height, chosen), guard);
}

RstEncodeMR::RstEncodeMR(RstRead* source, int32_t width, int32_t height, const RstMROption& mrOption)
    : RstProcess(source), RstEncodeMRLine(width, height, mrOption) {}

void RstEncodeMR::header(RstHeader& out) {
    out = RstHeader(source());
    out.coding = RstHeader::CODING_MR;
    out.sample_format = RstHeader::SAMPLE_UNSIGNED;
}

bool RstEncodeMR::initiate() {
    // Run lines of a source that reports a larger line size than the largest maximal-run line still fit.
    set_run_buffer_bytes(source()->line_bytes());
    return init();
}

int RstEncodeMR::read(uint8_t* dest) { return rst_ccitt_node::read_code(*this, dest); }

int RstEncodeMR::skip(int n) {
    const int skipped = source()->skip(n);
    return skip_lines(skipped);
}

void RstEncodeMR::reset() {
    source()->reset();
    reset_lines();
}

int32_t RstEncodeMR::read_runs(void* runs) { return source()->read(static_cast<uint8_t*>(runs)); }
