/*
 * Passes the header question on to the first source.
 */
#include "compactpdf/rst/framework/RstWrite.h"

#include "compactpdf/rst/framework/RstHeader.h"

void RstWrite::header(RstHeader& out) {
    if (sources().empty()) {
        out = RstHeader();
        return;
    }
    sources().front()->header(out);
}
