#pragma once
#include "compactpdf/rst/pdf/RstWritePDFPageOption.h"

/// The option of the one-image page writer: the page head plus the JPEG quality, the buffering mode of
/// the fan-out node over a raw input and the coding of the image in the file (0 none, 1 MH, 2 MR, 3 MMR,
/// 4 JPEG).
class RstWritePDFOption : public RstWritePDFPageOption {
public:
    RstWritePDFOption(int compression, int resolution, bool thumbnail, int quality, int divide_mode,
                      unsigned rotation);

    int quality;
    int divide_mode;
    int compression;
};
