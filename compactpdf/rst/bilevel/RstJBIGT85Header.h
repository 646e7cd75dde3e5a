#pragma once

#include "compactpdf/rst/bilevel/RstJBIGHeader.h"
#include "compactpdf/rst/bilevel/RstJBIGTypes.h"

/// Private header of a bilevel JBIG (ITU-T T.85) image.
class RstJBIGT85Header : public RstJBIGHeader, public RstJBIGTypes {};
