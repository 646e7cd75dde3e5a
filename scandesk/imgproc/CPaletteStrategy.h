#pragma once
// A strategy that learns a 256-colour palette from the bands a converter writes.

#include <cstdint>

#include "scandesk/Image/CColorQuantizer.h"
#include "scandesk/imgproc/CImageDataStrategy.h"

/// Samples the written colour bands (about every hundredth column and row) into a 256-colour
/// quantiser and gives the image the palette it finds at the end.
class CPaletteStrategy : public CImageDataStrategy {
public:
    CPaletteStrategy() : m_quantizer(256) {}
    int Begin(CComImage* image) override;
    void Feed(CImageData* block) override;
    void End() override;

private:
    CColorQuantizer m_quantizer;
    int16_t m_columnStep = 1;
    int16_t m_rowStep = 1;
};
