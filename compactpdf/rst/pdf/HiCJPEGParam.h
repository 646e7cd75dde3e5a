#pragma once
#include "compactpdf/rst/jpeg/RstJPEGOption.h"

/// The JPEG parameter of MRC pages: the encoder option plus the integer factor by which raw canvas images
/// are reduced before coding (also the smallest page side accepted). A clone is a plain encoder option.
class HiCJPEGParam : public RstEncodeJPEGOption {
public:
    HiCJPEGParam(int reduction, int quality, int sampling)
        : RstEncodeJPEGOption(quality, sampling), reduction(reduction) {}
    HiCJPEGParam(const HiCJPEGParam&) = default;
    /// Shares the other's table set and colour type; copies quality, sampling, chroma filter, reduction.
    HiCJPEGParam& operator=(const HiCJPEGParam& other);

    int reduction;
};
