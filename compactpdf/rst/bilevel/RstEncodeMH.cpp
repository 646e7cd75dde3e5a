#include "compactpdf/rst/bilevel/RstEncodeMH.h"

#include "compactpdf/rst/bilevel/RstEncodeCCITTNode_internal.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"

#include <new>

RstRoot* RstEncodeMH::create(RstRoot* source, const RstMHOption* option) {
    RstCreateGuard guard(source);
    RstHeader h;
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
    : RstProcess(source), RstEncodeMHLine(width, height, mhOption) {}

void RstEncodeMH::header(RstHeader& out) {
    out = RstHeader(source());
    out.coding = RstHeader::CODING_MH;
    out.sample_format = RstHeader::SAMPLE_UNSIGNED;
}

bool RstEncodeMH::initiate() {
    // Run lines of a source that reports a larger line size than the largest maximal-run line still fit.
    set_run_buffer_bytes(source()->line_bytes());
    return init();
}

int RstEncodeMH::read(uint8_t* dest) { return rst_ccitt_node::read_code(*this, dest); }

int RstEncodeMH::skip(int n) {
    const int skipped = source()->skip(n);
    return skip_lines(skipped);
}

void RstEncodeMH::reset() {
    source()->reset();
    reset_lines();
}

int32_t RstEncodeMH::read_runs(void* runs) { return source()->read(static_cast<uint8_t*>(runs)); }
