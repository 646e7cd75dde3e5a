#pragma once
// Pixel-type conversion with optional scaling of the source into a content rectangle centred in
// the result rectangle (the scaling conversion of CImgConv::Convert).

#include "scandesk/imgproc/CImgConv.h"

class CModeConv : public CImgConv {
public:
    /// Attaches and normalises the result pixel type (4 -> 5, 2 -> 3, 8 -> 7).
    CModeConv(CComImage* source, CComFile* resultFile);
    int Kind() override { return kModeConv; }

    /// Result rectangle = content rectangle = the rectangle.
    void SetRect(const IntRect& rect);
    /// Both rectangles = the source bounds fitted into width x height (never enlarged).
    void FitInto(int32_t width, int32_t height);
    /// Result rectangle = the rectangle; content = the source bounds fitted into width x height.
    void SetRectFit(const IntRect& rect, int32_t width, int32_t height);
    /// 1 bilinear, 2 average, 3 nearest neighbour.
    void SetScalingMethod(int method) { m_scalingMethod = method; }
    IntRect GetContentRect() const { return m_contentRect; }
};
