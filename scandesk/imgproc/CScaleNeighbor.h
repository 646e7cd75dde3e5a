#pragma once
// Nearest-neighbour scaler: output pixel (k, j) of a band takes the source sample at
// (floor(x0 + k * sw / dw), floor(y0 + j * sh / dh)) relative to the band's mapped origin.

#include "scandesk/imgproc/CScaleImage.h"

class CScaleNeighbor : public CScaleImage {
public:
    void Scale(CImageData* source, CImageData* destination) override;
};
