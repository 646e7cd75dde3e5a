/*
 * Reads a frame header field by field in stream order, with the height before the width, and then
 * three bytes for each component.
 */
#include "compactpdf/rst/jpeg/RstReadJPEGMarkerFrameHeader.h"

#include "compactpdf/rst/jpeg/RstJPEGSegmentInput.h"

using In = RstJPEGSegmentInput;

bool RstReadJPEGMarkerFrameHeader::read(InputStorage* storage, int code) {
    marker = code;
    if (!In::u16(storage, Lf) || !In::u8(storage, P) || !In::u16(storage, Y) || !In::u16(storage, X) ||
        !In::u8(storage, Nf)) {
        return false;
    }
    // Checked before the components are sized, so at most four are allocated and read.
    if ((P != 8 && P != 12) || Nf == 0 || Nf > 4) {
        return false;
    }
    components.assign(static_cast<size_t>(Nf), FrameComponent());
    for (auto& c : components) {
        int id, hv, tq;
        if (!In::u8(storage, id) || !In::u8(storage, hv) || !In::u8(storage, tq)) {
            return false;
        }
        c.Ci = static_cast<uint8_t>(id);
        // Both sampling factors stay packed in one byte: 0x21 means 2 horizontally and 1
        // vertically.
        c.HiVi = static_cast<uint8_t>(hv);
        c.Tqi = static_cast<uint8_t>(tq);
    }
    return true;
}
