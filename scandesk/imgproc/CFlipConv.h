/*
 * Keeps two mirror flags, both off at first, that Convert reads for every band.
 */
#pragma once
// Mirrors an image left-right and/or top-bottom, band by band.

#include "scandesk/imgproc/CImgConv.h"

class CFlipConv : public CImgConv {
public:
    CFlipConv(CComImage* source, CComFile* resultFile) { Attach(source, resultFile); }
    int Kind() override { return kFlipConv; }
    // Call before Execute; a non-zero vertical also changes which source rows each band reads.
    void SetFlip(int horizontal, int vertical) {
        m_horizontal = horizontal;
        m_vertical = vertical;
    }
    void Convert(CComImage* source, CComImage* result) override;

private:
    int m_horizontal = 0;
    int m_vertical = 0;
};
