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
    /// chroma filter 2, a subsampling word and a three-sample input, the chroma planes are low-pass filtered
    /// first (3 x 1 taps 1/4 1/2 1/4 for 4:2:2 and 4:1:1, a 3 x 3 cross for 4:2:0) and the encoder keeps one
    /// sample of each reduced cell.
    static RstWrite* create(RstRead* input, OutputStorage* storage, const RstWriteJPEGOption* option,
                            int fillOrder);

private:
    static RstRead* prefilter_chroma(RstRead* input, int sampling);
};
