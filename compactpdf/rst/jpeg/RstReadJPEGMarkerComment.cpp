/*
 * Reads a comment segment into the object itself, so a second one replaces the first; a length of
 * 2 leaves an empty payload.
 */
#include "compactpdf/rst/jpeg/RstReadJPEGMarkerComment.h"

#include "compactpdf/rst/jpeg/RstJPEGSegmentInput.h"

using In = RstJPEGSegmentInput;

bool RstReadJPEGMarkerComment::read(InputStorage* storage) {
    if (!In::u16(storage, length) || length < 2) {
        return false;
    }
    payload.assign(static_cast<size_t>(length - 2), 0);
    return In::bytes(storage, payload.data(), length - 2);
}
