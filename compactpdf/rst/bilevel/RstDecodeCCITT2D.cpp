#include "compactpdf/rst/bilevel/RstDecodeCCITT2D.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <cstring>
#include <new>

RstDecodeCCITT2D::RstDecodeCCITT2D(RstRead* source, int32_t lineWidth, int32_t lineCount)
    : RstDecodeCCITTBWToRLE(source, lineWidth, lineCount), width(lineWidth) {}

bool RstDecodeCCITT2D::initiate() {
    reference_runs.reset(new (std::nothrow) RstRLERun[static_cast<size_t>(line_capacity) / 8]);
    if (!reference_runs) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "RstDecodeCCITT2D::initiate()");
        return false;
    }
    reset_lines();
    return true;
}

RstCPList RstDecodeCCITT2D::reference() const {
    return RstCPList(reference_runs.get(), m_referenceCount, width);
}

void RstDecodeCCITT2D::keep_reference(const uint8_t* runs, int bytes) {
    std::memcpy(reference_runs.get(), runs, static_cast<size_t>(bytes));
    m_referenceCount = bytes / 8 - 1;
}

void RstDecodeCCITT2D::reset_lines() {
    if (reference_runs) {
        reference_runs[0] = RstRLERun{-1, -1};
    }
    m_referenceCount = 0;
}

int RstDecodeCCITT2D::end_line(const uint8_t* runs, int bytes, const char* prefix) {
    if (status > 0) {
        keep_reference(runs, bytes);
        if (status == 1) {
            return bytes;
        }
    }
    report_line_error(prefix);
    return bytes;
}
