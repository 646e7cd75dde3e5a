/*
 * Bundles the settings that RstDetectSkewAngle::create() reads, and supplies the default set.
 */
#include "compactpdf/rst/geometry/RstDetectSkewAngleParams.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

RstDetectSkewAngleParams::RstDetectSkewAngleParams(uint32_t leftMargin, uint32_t rightMargin,
                                                   uint32_t topMargin, uint32_t bottomMargin,
                                                   const RstDynamicBinalizationParams& binarizationParams,
                                                   const RstHoughStepAngleParams& steps,
                                                   uint32_t resolutionThresholdDpi)
    : left_margin(leftMargin), right_margin(rightMargin), top_margin(topMargin), bottom_margin(bottomMargin),
      binarization(binarizationParams), hough_steps(steps), resolution_threshold_dpi(resolutionThresholdDpi) {
    // The threshold is compared with an unsigned resolution by >=, so 0 would have every page
    // halved, whatever its resolution.
    if (resolution_threshold_dpi == 0) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM,
                                           "RstDetectSkewAngleParams::RstDetectSkewAngleParams()");
    }
}

RstDetectSkewAngleParams RstDetectSkewAngleParams::library_defaults() {
    // The steps 1.0, 0.2 and 0.1 fall strictly, as RstHoughStepAngleParams demands. The small
    // mean's limits 0 to 255 leave it unclamped, while the large mean is held between 40 and 140.
    return RstDetectSkewAngleParams(40, 40, 40, 40,
                                    RstDynamicBinalizationParams(3, 0, 255, 5, 40, 140, 0, 255, 10),
                                    RstHoughStepAngleParams(1.0, 0.2, 0.1), 400);
}
