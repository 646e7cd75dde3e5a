#pragma once

#include "compactpdf/rst/framework/RstByteArray.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstInputOwningRead.h"
#include "compactpdf/rst/framework/RstReadRaw.h"

#include <cstdint>

/// Raw readers over caller memory: pitch x height bytes holding the image's lines.
class RstReadRawFromByteArray {
public:
    /// Reads the caller's pixels in place, without copying; they must stay valid until the pipeline is
    /// released. Null data, or pitch x height of 0 (or beyond 2^31 - 1), reports -2 under
    /// "RstReadRawFromByteArray::create()".
    static RstInputOwningRead<RstReadRaw>* create(const void* data, const RstHeader& header, uint32_t pitch,
                                                  bool bottomUp, bool bitReverse);
    /// Reads a copy of the array, which the caller may drop at once. Null data, or fewer bytes than pitch x
    /// height, reports -2 under "RstReadRawFromByteArray::create()".
    static RstInputOwningRead<RstReadRaw>* create(const RstByteArray& array, const RstHeader& header,
                                                  uint32_t pitch, bool bottomUp, bool bitReverse);
};
