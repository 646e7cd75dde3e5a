#pragma once

#include "compactpdf/rst/framework/RstRoot.h"

#include <vector>

/// The two layers of an MRC page with a plain white background: a mask of the dark pixels (lightness
/// 180 or less) and the colour of what it covers (RstMakeFore, blocks of 16).
class RstMakeMRC2LayersFore {
public:
    /// {mask (1 bit), foreground}, owned by the caller; empty after a report under
    /// "RstMakeMRC2LayersFore::create()": -2 a null page, -3 a page that is not 8 bits x 3 unsigned raw ITU
    /// Lab without colour map, -1 a fan-out that cannot be made; or the report of the stage that failed.
    /// Takes ownership of page.
    static std::vector<RstRoot*> create(RstRoot* page);
};
