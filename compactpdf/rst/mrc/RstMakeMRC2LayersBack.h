#pragma once

#include "compactpdf/rst/framework/RstRoot.h"

#include <vector>

/// The two layers of an MRC page whose text is black: a mask of the dark, nearly neutral pixels
/// (lightness below 155, chroma within 25 of neutral) and the background behind it, filled from the
/// unmasked pixels around (RstMakeBack, value 0).
class RstMakeMRC2LayersBack {
public:
    /// {mask (1 bit), background}, owned by the caller; empty after a report under
    /// "RstMakeMRC2LayersBack::create()": -2 a null page, -3 a page that is not 8 bits x 3 unsigned raw ITU
    /// Lab without colour map, -1 a fan-out that cannot be made; or the report of the stage that failed.
    /// Takes ownership of page.
    static std::vector<RstRoot*> create(RstRoot* page);
};
