#pragma once

#include "compactpdf/rst/framework/RstRoot.h"
#include "compactpdf/rst/mrc/zudaz/RstALiVEParam.h"

#include <cstdint>
#include <vector>

/// The text and line detector of pages on a coloured background: the page's grey is compared with its
/// average over a resolution-dependent square window cut at the page border; pixels lighter than it by
/// the light threshold and pixels darker by the dark threshold form two masks, which RstALiVEStrip
/// cleans and separates strip by strip.
class RstALiVECore {
public:
    /// stripCount + 1 run-length readers (coding 15), one per strip of the block's strip height and overlap
    /// (one over the whole page when stripCount is 0). Empty after a report under "RstALiVECore::create()":
    /// -2 a null page or block, or strips of height 0 or with an overlap not below the height; -3 a page
    /// that is not 8 bits, unsigned, raw, or has no rows or columns, or a stripe list shorter than the
    /// strips asked for. Takes ownership of page.
    static std::vector<RstRoot*> create(RstRoot* page, const RstALiVEParam* block, uint32_t stripCount);
};
