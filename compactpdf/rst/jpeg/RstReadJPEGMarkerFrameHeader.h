#pragma once

#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/jpeg/RstJPEGMarker.h"

/// SOFn: Lf, P, Y, X, Nf and the components. Refuses P other than 8 and 12 and Nf of 0 or above 4.
class RstReadJPEGMarkerFrameHeader : public RstJPEGMarkerFrameHeader {
public:
    bool read(InputStorage* storage, int marker);
};
