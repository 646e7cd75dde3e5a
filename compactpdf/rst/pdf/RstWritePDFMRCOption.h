#pragma once
#include "compactpdf/rst/pdf/HiCJPEGParam.h"
#include "compactpdf/rst/pdf/RstWritePDFPageOption.h"

/// The option of the MRC page writer: the page head plus the JPEG parameter of the canvas images
/// (reduction 2, quality 75, 4:2:2 by default).
class RstWritePDFMRCOption : public RstWritePDFPageOption {
public:
    RstWritePDFMRCOption(int resolution, bool thumbnail, unsigned rotation);
    RstWritePDFMRCOption(const RstWritePDFMRCOption& other);
    RstWritePDFMRCOption& operator=(const RstWritePDFMRCOption& other);

    HiCJPEGParam jpeg;
};
