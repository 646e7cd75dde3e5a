#pragma once
// Turns an image by a quarter turn, in strips of source columns that become result rows:
// direction 1 clockwise (source column x becomes result row x), 0 counter-clockwise (column x
// becomes row W - 1 - x).

#include "scandesk/imgproc/CImgConv.h"

class CRatate90Conv : public CImgConv {
public:
    /// Attaches and transposes the result and content rectangles.
    CRatate90Conv(CComImage* source, CComFile* resultFile);
    int Kind() override { return kRatate90Conv; }
    void SetDirection(int direction) { m_direction = direction; }
    void Convert(CComImage* source, CComImage* result) override;

private:
    int m_direction = 1;
};
