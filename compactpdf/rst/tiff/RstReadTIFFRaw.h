#pragma once

#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/tiff/RstReadTIFF.h"
#include "compactpdf/rst/tiff/RstTIFFFXHeader.h"

/// The uncompressed strip reader of a page.
class RstReadTIFFRaw : public RstReadTIFF {
public:
    /// Compression 1 only; otherwise, or without storage or header, -2 under "RstReadTIFFRaw::create()".
    static RstRead* create(InputStorage* storage, RstTIFFFXHeader* header);
};
