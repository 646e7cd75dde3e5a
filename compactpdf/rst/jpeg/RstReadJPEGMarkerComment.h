/*
 * A payload record preset to marker 0xFFFE that fills its length and bytes from the storage.
 */
#pragma once

#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/jpeg/RstJPEGMarker.h"

/// COM.
class RstReadJPEGMarkerComment : public RstJPEGMarkerPayload {
public:
    RstReadJPEGMarkerComment() : RstJPEGMarkerPayload(0xFFFE) {}
    bool read(InputStorage* storage);
};
