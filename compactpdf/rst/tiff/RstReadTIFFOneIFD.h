#pragma once

#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/tiff/RstReadTIFF.h"
#include "compactpdf/rst/tiff/RstTIFFFXHeader.h"

/// The strip reader of one image file directory, with the Predictor 2 step when the page asks for it and
/// its compression defines one (LZW, Deflate).
class RstReadTIFFOneIFD : public RstReadTIFF {
public:
    /// Null storage or header: -2 under "RstReadTIFFOneIFD::create()". The page's attributes are checked
    /// before anything is made: a line wider than RstReadTIFF::kMaxLineBytes (-201; for CCITT pages the
    /// decoder's line of runs, 4 bytes a pixel, counts), sample depths other
    /// than 1, 2, 4, 8 and 16 (-203), separate sample planes (-50), uncompressed strips that cannot all lie
    /// in the storage (-3) and a page without strips (-13) are refused.
    static RstRead* create(InputStorage* storage, RstTIFFFXHeader* header);
};
