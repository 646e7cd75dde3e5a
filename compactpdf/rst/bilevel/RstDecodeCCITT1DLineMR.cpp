/*
 * Filters the plain EOL search by the peeked tag bit; each pass clears eol_read, so a repeat reads
 * on to a later EOL.
 */
#include "compactpdf/rst/bilevel/RstDecodeCCITT1DLineMR.h"

int32_t RstDecodeCCITT1DLineMR::search_eol(RstBitsGettableCodeBuffer& in) {
    for (;;) {
        const int32_t found = search_plain_eol(in);
        if (found < 0) {
            return found;
        }
        int available = 0;
        const uint32_t tag = in.peek(1, &available);
        if (available == 0) {
            return -11;
        }
        if (tag == 1) {
            return 1;
        }
    }
}
