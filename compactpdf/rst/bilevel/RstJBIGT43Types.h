#pragma once

#include "compactpdf/rst/bilevel/RstJBIGTypes.h"

/// Tag base of the JBIG colour (ITU-T T.43) header; carries nothing.
class RstJBIGT43Types : public RstJBIGTypes {};
