#pragma once
// A ruler along the preview: numbered marks in the main dialog's length unit at the preview's
// zoom and scroll position, nine minor ticks between them.

#include "platform/mfc/CStatic.h"

class CScale : public CStatic {
public:
    /// Units between numbered marks for k screen pixels per unit: d = 4 / k units per 4 pixels;
    /// d >= 10 gives ceil(d / 10) × 100, 1 <= d < 10 gives ceil(d) × 10, 0.1 <= d < 1 gives
    /// ceil(40 / k), smaller d gives 1.
    static int LabelStep(double pixelsPerUnit);
    /// The rulers' font: as high as half the horizontal ruler's client height (a character
    /// height, given negative), thin (weight 100), default character set, device precision,
    /// fixed pitch, no face name. The caller deletes it.
    HFONT CreateRulerFont() const;
    /// Screen pixels per unit of the main dialog's length unit along the preview. With a prescan
    /// image: the preview's zoom and the image's own resolution (a resolution chosen after the
    /// prescan does not change the image). Without one: the zoom at which the scan area would fill
    /// the preview as its prescan does (the chosen paper, the custom size, or for a detected size
    /// the largest the scanner takes), at the chosen resolution. 0 without a main dialog.
    static double ScreenPixelsPerUnit();
    /// Image pixels per screen pixel of a zoom step (the preview's scale at that step).
    static double ScaleOfStep(int step);

protected:
    void OnPaint();
    DECLARE_MESSAGE_MAP()
};
