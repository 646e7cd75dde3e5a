#pragma once

#include <cstdint>

/// Parameters of the three-layer MRC maker and of the DEZOR segmentation: the stripe height DEZOR works
/// in, and the values that steer the foreground and background makers (RstMakeFore, RstMakeBack). The
/// kind of page is told by the dynamic type.
class RstMRCParam {
public:
    RstMRCParam() = default;
    RstMRCParam(int32_t stripeHeight, int32_t foreValue, int32_t backValue)
        : stripe_height(stripeHeight), fore_value(foreValue), back_value(backValue) {}
    virtual ~RstMRCParam() = default;

    int32_t stripe_height = 0;
    int32_t fore_value = 0;
    int32_t back_value = 0;
};

/// Parameters for pages on a white background.
class RstMRCParamWhiteBG : public RstMRCParam {
public:
    using RstMRCParam::RstMRCParam;
};

/// Parameters for pages on a coloured background: DEZOR then runs the colour-background text detector
/// at the given resolution over strips that overlap by the given rows.
class RstMRCParamColorBG : public RstMRCParam {
public:
    RstMRCParamColorBG() = default;
    RstMRCParamColorBG(int32_t stripeHeight, int32_t foreValue, int32_t backValue,
                       uint32_t resolutionDpi = 400, uint32_t overlapRows = 0)
        : RstMRCParam(stripeHeight, foreValue, backValue), resolution(resolutionDpi), overlap(overlapRows) {}

    uint32_t resolution = 400;
    uint32_t overlap = 0;
};
