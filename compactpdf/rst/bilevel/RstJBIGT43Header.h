#pragma once

#include "compactpdf/rst/bilevel/RstJBIGHeader.h"
#include "compactpdf/rst/bilevel/RstJBIGT43Types.h"

/// Private header of a colour JBIG (ITU-T T.43) image.
class RstJBIGT43Header : public RstJBIGHeader, public RstJBIGT43Types {};
