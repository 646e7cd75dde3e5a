/*
 * Reads marker codes from a JPEG byte stream, either strictly at the current position or by
 * searching forward. Failures answer 0 and leave the reason in status, while current keeps the
 * last marker found.
 */
#include "compactpdf/rst/jpeg/RstJPEGMarkerScanner.h"

#include "compactpdf/rst/framework/RstStatus.h"

int RstJPEGMarkerScanner::first_marker(InputStorage* storage) {
    uint8_t b[2];
    if (storage->read(b, 1) != 1) {
        status = IO_ERROR;
        return 0;
    }
    if (b[0] != 0xFF) {
        status = INVALID_ATTRIBUTE;
        return 0;
    }
    if (storage->read(b + 1, 1) != 1) {
        status = IO_ERROR;
        return 0;
    }
    if (b[1] < 0xC0 || b[1] == 0xFF) {
        status = INVALID_ATTRIBUTE;
        return 0;
    }
    current = 0xFF00 | b[1];
    return current;
}

int RstJPEGMarkerScanner::next_marker(InputStorage* storage) {
    // A pending marker is handed out once, without reading the storage or touching status.
    if (pending != 0) {
        current = pending;
        pending = 0;
        return current;
    }
    uint8_t b;
    for (;;) {
        do {
            if (storage->read(&b, 1) != 1) {
                status = IO_ERROR;
                return 0;
            }
        } while (b != 0xFF);
        do {
            if (storage->read(&b, 1) != 1) {
                status = IO_ERROR;
                return 0;
            }
        } while (b == 0xFF);
        // For bytes 12 FF 00 FF FF DA, the 00 after the first FF sends the search on, the doubled
        // FF is skipped as fill, and DA gives 0xFFDA.
        if (b >= 0xC0) {
            current = 0xFF00 | b;
            status = REC_INVALID_ATTRIBUTE;
            return current;
        }
    }
}
