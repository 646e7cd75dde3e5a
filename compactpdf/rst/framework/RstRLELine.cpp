/*
 * Copies a run line's state and bytes between caller-owned buffers, which may overlap.
 */
#include "compactpdf/rst/framework/RstRLELine.h"

#include <cstring>

void RstRLELine::copy(const RstRLELine& other) {
    cursor = other.cursor;
    length = other.length;
    if (length > 0 && runs != other.runs) {
        std::memmove(runs, other.runs, static_cast<size_t>(length));
    }
}
