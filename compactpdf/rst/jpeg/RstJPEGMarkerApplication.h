#pragma once

#include "compactpdf/rst/jpeg/RstJPEGMarker.h"

/// One application segment (APP0 to APP15, ITU-T T.81 B.2.4.6): the marker, the segment length and the data
/// bytes after the length. Made with APP0's code; the reader stores the code it met.
class RstJPEGMarkerApplication : public RstJPEGMarkerPayload {
public:
    RstJPEGMarkerApplication() : RstJPEGMarkerPayload(0xFFE0) {}
};
