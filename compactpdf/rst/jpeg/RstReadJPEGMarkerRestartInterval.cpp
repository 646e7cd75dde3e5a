/*
 * Reads the two 16-bit fields of a DRI segment; && keeps them in stream order and stops at the
 * first failed read.
 */
#include "compactpdf/rst/jpeg/RstReadJPEGMarkerRestartInterval.h"

#include "compactpdf/rst/jpeg/RstJPEGSegmentInput.h"

using In = RstJPEGSegmentInput;

bool rst_read_jpeg_restart_interval(InputStorage* storage, RstJPEGMarkerRestartInterval& record) {
    return In::u16(storage, record.Lr) && In::u16(storage, record.Ri);
}
