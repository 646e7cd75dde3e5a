/*
 * Holds the last usable line as changing elements for two-dimensional decoding; initiate must
 * succeed first, since it reserves the array that later lines fill.
 */
#include "compactpdf/rst/bilevel/RstDecodeCCITT2D.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <cstring>
#include <new>

RstDecodeCCITT2D::RstDecodeCCITT2D(RstRead* source, int32_t lineWidth, int32_t lineCount)
    : RstDecodeCCITTBWToRLE(source, lineWidth, lineCount), width(lineWidth) {}

bool RstDecodeCCITT2D::initiate() {
    if (!m_reference.reserve(line_capacity / 8)) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "RstDecodeCCITT2D::initiate()");
        return false;
    }
    reset_lines();
    return true;
}

void RstDecodeCCITT2D::keep_reference(const uint8_t* runs, int bytes) {
    // The byte count includes the 8-byte end pair: 24 bytes are 24 / 8 - 1 = 2 runs.
    m_reference.assign(reinterpret_cast<const RstRLERun*>(runs), bytes / 8 - 1, width);
}

void RstDecodeCCITT2D::reset_lines() {
    m_reference.assign(nullptr, 0, width);
}

int RstDecodeCCITT2D::end_line(const uint8_t* runs, int bytes, const char* prefix) {
    // A positive status other than 1 both updates the reference and is reported; otherwise the
    // previous reference stays.
    if (status > 0) {
        keep_reference(runs, bytes);
        if (status == 1) {
            return bytes;
        }
    }
    report_line_error(prefix);
    return bytes;
}
