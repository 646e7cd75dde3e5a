#pragma once
// A tool button of the main dialog: an owner-drawn button showing a 16 × 16 monochrome picture
// in the button-text colour (the shadow colour while disabled) on the button face, drawn pressed
// while its tool is the chosen one (latched) or while it is held down.

#include "platform/mfc/CButton.h"

class COwnerDrawButton : public CButton {
public:
    COwnerDrawButton() = default;
    ~COwnerDrawButton() override;
    COwnerDrawButton(const COwnerDrawButton&) = delete;
    COwnerDrawButton& operator=(const COwnerDrawButton&) = delete;

    /// Takes ownership of the picture (a previous one is deleted).
    void SetBitmap(HBITMAP bitmap);
    /// Latches the button pressed or releases it; repaints only on a change.
    void SetPressed(int pressed);
    int IsPressed() const { return m_nPressed; }

    void DrawItem(LPDRAWITEMSTRUCT item) override;

private:
    int m_nPressed = 0;
    HBITMAP m_hBitmap = nullptr;
};
