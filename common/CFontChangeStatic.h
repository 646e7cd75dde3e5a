#pragma once
// A static control with a font and a text colour of its own, drawn over a transparent
// background so that what the parent draws beneath shows through, and able to size itself to
// its text.

#include "platform/windows.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CFont.h"
#include "platform/mfc/CStatic.h"
#include "platform/mfc/CString.h"

class CFontChangeStatic : public CStatic {
public:
    /// Starts with the stock default GUI font's description and the system window-text colour.
    CFontChangeStatic();
    ~CFontChangeStatic() override = default;

    /// Font height for `points` at the vertical resolution of the parent's device context:
    /// -MulDiv(points, LOGPIXELSY, 72). Takes effect with ApplyFont.
    void SetPointSize(int points);
    /// Weight 700 when set, 400 otherwise. Takes effect with ApplyFont.
    void SetBold(bool bold);
    /// Makes the font from the description and sets it on the control, redrawing it.
    void ApplyFont();
    /// Before the window exists the text is kept and set when the control is attached; afterwards
    /// it becomes the window text, repainted at once when `redraw` is set.
    void SetText(const CString& text, bool redraw);
    /// Resizes the control to its text measured in its font, keeping its top-left corner.
    void FitToText();
    void SetTextColor(COLORREF color) { m_TextColor = color; }
    COLORREF GetTextColor() const { return m_TextColor; }

    /// The description the next ApplyFont uses; the face name (up to 31 characters) and the
    /// character set are set here directly.
    LOGFONTA m_LogFont{};

protected:
    /// Reflected colour message: the text colour, a transparent background and the null brush.
    HBRUSH CtlColor(CDC* dc, UINT ctlColor);
    void PreSubclassWindow() override;

    DECLARE_MESSAGE_MAP()

private:
    CFont m_Font;
    COLORREF m_TextColor;
    CString m_PendingText;
};
