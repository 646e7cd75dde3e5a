/*
 * Keeps the previous line's runs beside the current ones for two-dimensional coding.
 */
#include "compactpdf/rst/bilevel/RstEncodeMMRAndMRLineBase.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

RstEncodeMMRAndMRLineBase::~RstEncodeMMRAndMRLineBase() {
    delete[] reference_runs;
}

bool RstEncodeMMRAndMRLineBase::init() {
    if (!RstEncodeRLEToCCITTBW::init()) {
        return false;
    }
    delete[] reference_runs;
    // The two run buffers trade places after each line, so this one also has to hold any line the
    // source delivers.
    reference_runs = allocate_runs(m_runBufferBytes);
    if (reference_runs == nullptr) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "RstEncodeCCITT2D::init()");
        return false;
    }
    reference_count = 0;
    return true;
}

void RstEncodeMMRAndMRLineBase::reset_lines() {
    RstEncodeRLEToCCITTBW::reset_lines();
    // Before init there is no buffer to empty.
    if (reference_runs != nullptr) {
        reference_runs[0] = RstRLERun{-1, -1};
    }
    reference_count = 0;
}
