#pragma once

#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstPrivateHeader.h"

#include <cstdint>

/// What the GIF probe learnt of a file: its status (1 when the file can be read) and the image header as the
/// file describes it (coding CODING_GIF_LZW, with the 256-entry colour map). A two-entry table is described
/// as 1-bit grey or reversed grey; the reader still delivers 8-bit indices with the map.
class RstReadGIFHeader : public RstPrivateHeader {
public:
    int32_t status = 1;
    RstHeader header;
};
