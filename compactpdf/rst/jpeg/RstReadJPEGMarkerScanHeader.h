#pragma once

#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/jpeg/RstJPEGMarker.h"

/// SOS: Ls, Ns (at most 4), components with Td and Ta below 4, Ss <= Se <= 63, Ah <= 13.
class RstReadJPEGMarkerScanHeader : public RstJPEGMarkerScanHeader {
public:
    bool read(InputStorage* storage);
};
