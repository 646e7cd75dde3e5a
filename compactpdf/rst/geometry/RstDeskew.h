#pragma once

#include "compactpdf/rst/framework/RstDefaultResolution.h"
#include "compactpdf/rst/geometry/RstDetectSkewAngleParams.h"

#include <cstdint>

class RstRoot;
struct RstReadCallbackHandler;

/// What a deskew needs to know besides the page.
struct RstDeskewParams {
    uint32_t range = 5;                ///< largest skew searched, whole degrees, 1..44
    uint32_t confidence_threshold = 7; ///< least confidence (0..10) at which the page is turned
    uint32_t resolution_dpi =
        kRstDefaultDpi; ///< the page's resolution, for the halving rule of the measurement
    int32_t method = 1; ///< rotation: 0 nearest neighbour, 1 linear, 2 two-dimension, 3 cubic
    const uint8_t* background = nullptr; ///< one byte per sample, or null: 0x00 for 1-bit, 0xFF for 8-bit
    uint8_t keep_size = 1;               ///< 1: the result has the source's width and height
    RstDetectSkewAngleParams detection = RstDetectSkewAngleParams::library_defaults();
    int32_t mode = 0;        ///< measurement: 0 general, 1 special documents (1-bit pages)
    int32_t divide_mode = 4; ///< fan-out mode of the page
};

/// Straightens a scanned page: measures the skew of its lines and, when the measurement is confident
/// enough, turns the page back by minus the measured angle; on request the turned page is brought back to
/// the page's size by cutting its centre or adding background strips. The page is read twice, once by the
/// measurement and once by the rotation.
class RstDeskew {
public:
    /// RstDeskew::create with the record and no callback.
    static RstRoot* create_from_params(RstRoot* source, RstDeskewParams params);

    /// The deskewed page (the page itself when it is straight or the measurement not confident), or null
    /// after a report under "RstDeskew::create()": -2 for a null source or record, a range of 0 or above 44,
    /// a confidence threshold above 10; -3 for a page that is not raw 1-bit 1-sample or 8-bit 1- or
    /// 3-sample without colour map. With a handler the rotation asks it before each read and stops with -20.
    /// When the measurement could not run (an empty or short page) the failure is reported and null
    /// answered: such a page is never passed on as deskewed. Takes ownership of source.
    static RstRoot* create(RstRoot* source, const RstDeskewParams* params,
                           const RstReadCallbackHandler* handler);
};
