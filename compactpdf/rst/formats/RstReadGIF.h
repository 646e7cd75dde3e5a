#pragma once

#include "compactpdf/rst/formats/RstReadGIF23.h"

/// The GIF entry points of the format probe and the reader factory.
class RstReadGIF {
public:
    /// See RstReadGIF23::private_header.
    static RstReadGIFHeader* private_header(InputStorage* storage) {
        return RstReadGIF23::private_header(storage);
    }
    /// See RstReadGIF23::create.
    static RstReadGIF23* create(InputStorage* storage, const RstReadGIFHeader* header) {
        return RstReadGIF23::create(storage, header);
    }
};
