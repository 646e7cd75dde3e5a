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

protected:
    void OnPaint();
    DECLARE_MESSAGE_MAP()
};
