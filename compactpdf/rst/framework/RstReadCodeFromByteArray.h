#pragma once

#include "compactpdf/rst/framework/RstByteArray.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstInputOwningRead.h"
#include "compactpdf/rst/framework/RstReadCode.h"

/// A coded reader over a copy of a caller's byte array (the caller may drop the array at once), its
/// window the whole array, in chunks of 8192 bytes.
class RstReadCodeFromByteArray {
public:
    /// Null data reports -2 under "RstReadCodeFromByteArray::create()".
    static RstInputOwningRead<RstReadCode>* create(const RstByteArray& array, const RstHeader& header,
                                                   bool bitReverse);
};
