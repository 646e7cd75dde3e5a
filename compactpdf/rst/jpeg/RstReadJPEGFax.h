#pragma once

#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/jpeg/RstReadJPEGHeader.h"

/// The JPEG fax probe ("RstReadJPEGFax::private_header()").
class RstReadJPEGFax {
public:
    static RstReadJPEGHeader* private_header(InputStorage* storage);
};
