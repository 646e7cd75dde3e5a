#pragma once

// The common end of the two inverting colour stages: coded input goes through the coded inverter and is
// reinterpreted with the result colour type; raw input gets the stage itself.

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstReinterpret.h"
#include "compactpdf/rst/framework/RstPixelNot.h"

#include <new>

namespace reversestage {

template <class MakeStage>
RstRoot* finish(RstRead* reader, const RstHeader& h, const RstColorType* result, RstCreateGuard& guard,
                MakeStage makeStage) {
    if (h.coding != RstHeader::CODING_RAW) {
        // The inverter takes the input over; this guard lets go of its retain either way.
        guard.disarm();
        auto* inverted = dynamic_cast<RstRead*>(RstPixelNot::create(reader));
        if (inverted == nullptr) {
            return nullptr;
        }
        RstHeader typed = h;
        typed.color_type = result;
        return RstReinterpret::create(inverted, typed);
    }
    return rst_create_end_node(makeStage(reader), guard);
}

} // namespace reversestage
