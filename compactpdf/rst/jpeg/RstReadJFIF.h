/*
 * Offers the JFIF step of RstReadJPEG::private_header() as one static call.
 */
#pragma once

#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/jpeg/RstReadJPEGHeader.h"

/// The JFIF probe ("RstReadJFIF::private_header()").
class RstReadJFIF {
public:
    // A header returned here belongs to the caller.
    static RstReadJPEGHeader* private_header(InputStorage* storage);
};
