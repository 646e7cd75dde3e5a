/*
 * Reads a scan header up to its last parameter byte and then judges its values, while a short read
 * or too many components ends it at once.
 */
#include "compactpdf/rst/jpeg/RstReadJPEGMarkerScanHeader.h"

#include "compactpdf/rst/jpeg/RstJPEGSegmentInput.h"

using In = RstJPEGSegmentInput;

bool RstReadJPEGMarkerScanHeader::read(InputStorage* storage) {
    if (!In::u16(storage, Ls) || !In::u8(storage, Ns) || Ns > 4) {
        return false;
    }
    components.assign(static_cast<size_t>(Ns), ScanComponent());
    bool accepted = true;
    for (auto& c : components) {
        int id, t;
        if (!In::u8(storage, id) || !In::u8(storage, t)) {
            return false;
        }
        c.Csj = static_cast<uint8_t>(id);
        c.TdjTaj = static_cast<uint8_t>(t);
        // Td is the high nibble and Ta the low one: 0x11 passes, 0x40 asks for DC table 4 and does
        // not. The flag lets the remaining bytes be read before the refusal.
        accepted = accepted && (t >> 4) < 4 && (t & 15) < 4;
    }
    if (!In::u8(storage, Ss) || !In::u8(storage, Se) || !In::u8(storage, AhAl)) {
        return false;
    }
    return accepted && Ss <= 63 && Se >= Ss && Se <= 63 && (AhAl >> 4) <= 13;
}
