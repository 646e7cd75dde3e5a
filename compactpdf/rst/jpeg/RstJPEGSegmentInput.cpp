/*
 * Reads big-endian fields and answers false on a short read, in which case the numeric readers
 * leave out unchanged.
 */
#include "compactpdf/rst/jpeg/RstJPEGSegmentInput.h"

bool RstJPEGSegmentInput::u8(InputStorage* s, int& out) {
    uint8_t b;
    if (s->read(&b, 1) != 1) {
        return false;
    }
    out = b;
    return true;
}

bool RstJPEGSegmentInput::u16(InputStorage* s, int& out) {
    uint8_t b[2];
    if (s->read(b, 2) != 2) {
        return false;
    }
    // Bytes 0x01 0x2C give 1 * 256 + 44 = 300.
    out = b[0] << 8 | b[1];
    return true;
}

bool RstJPEGSegmentInput::bytes(InputStorage* s, uint8_t* out, int32_t n) {
    // A zero or negative n succeeds without touching the storage.
    return n <= 0 || s->read(out, n) == n;
}
