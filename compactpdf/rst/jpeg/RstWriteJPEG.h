#pragma once

#include "compactpdf/rst/framework/OutputStorage.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/framework/RstWrite.h"
#include "compactpdf/rst/jpeg/RstJPEGOption.h"

/// Writes a whole image as a JPEG stream: a pull writer that drives the JPEG push writer.
class RstWriteJPEG {
public:
    /// The writer node over input (taken over as the factory protocol says) into storage (not owned).
    /// Input or storage missing, storage bad: -2; a coded input: -5; all "RstWriteJPEG::create()". With
    /// chroma filter 2 and a subsampling word the chroma cells are averaged by the encoder.
    static RstWrite* create(RstRead* input, OutputStorage* storage, const RstWriteJPEGOption* option,
                            int fillOrder);
};
