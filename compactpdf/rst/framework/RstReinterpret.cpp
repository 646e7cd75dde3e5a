/*
 * Wraps a source so that its unchanged lines appear under another header, once both headers are
 * found to describe lines of equal size and number.
 */
#include "compactpdf/rst/framework/RstReinterpret.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

RstReinterpret* RstReinterpret::create(RstRead* source, const RstHeader& header) {
    RstCreateGuard guard(source);
    if (source == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstReinterpret::create()");
        return nullptr;
    }
    const RstHeader given(source);
    // For example, 300 grey pixels and 100 three-sample pixels, both at 8 bits, are 300 bytes each
    // and match.
    if (given.height != header.height || given.raw_line_bytes() != header.raw_line_bytes()) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstReinterpret::create()");
        return nullptr;
    }
    return rst_create_end(new RstReinterpret(source, header), guard);
}
