/*
 * Keeps the three step widths of the angle search and checks their order.
 */
#include "compactpdf/rst/geometry/RstHoughStepAngleParams.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

RstHoughStepAngleParams::RstHoughStepAngleParams(double coarseStep, double middleStep, double fineStep)
    : coarse(coarseStep), middle(middleStep), fine(fineStep) {
    // Written as a negated condition so that NaN is reported as well, since each comparison with
    // it is false. Equal steps such as 0.2 and 0.2 are reported too.
    if (!(coarse > middle && middle > fine && fine > 0)) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM,
                                           "RstHoughStepAngleParams::RstHoughStepAngleParams()");
    }
}
