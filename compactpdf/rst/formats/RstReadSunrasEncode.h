#pragma once

#include "compactpdf/rst/formats/RstReadSunras.h"

/// Delivers the coded data of a byte-encoded Sun raster image (type 2) in chunks of 1024 bytes, for
/// RstByteDecode.
class RstReadSunrasEncode : public RstReadSunras {
public:
    static constexpr int kChunkBytes = 1024;

    /// Null storage or header, or a type other than 2: -2 under "RstReadSunrasEncode::create()".
    static RstReadSunrasEncode* create(InputStorage* storage, const RstSunrasHeader* header);

    /// Coding 9 (the byte run-length code).
    void header(RstHeader& out) override;
    /// A short chunk at the end of the data is delivered as is; before the declared end it is -11 under
    /// "RstReadSunrasEncode::read()" and 0.
    int read(uint8_t* line) override;
    int line_bytes() override { return kChunkBytes; }

private:
    using RstReadSunras::RstReadSunras;
    int32_t skip_step() override { return kChunkBytes; }
};
