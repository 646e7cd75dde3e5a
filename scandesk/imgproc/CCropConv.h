#pragma once
// Copies a rectangle of the image into a result of the rectangle's size.

#include "scandesk/imgproc/CImgConv.h"

class CCropConv : public CImgConv {
public:
    CCropConv(CComImage* source, CComFile* resultFile) { Attach(source, resultFile); }
    int Kind() override { return kCropConv; }
    /// The crop rectangle; the result is {0, 0, width, height} of it.
    void SetCropRect(const IntRect& rect);
    void Convert(CComImage* source, CComImage* result) override;

private:
    IntRect m_crop;
};
