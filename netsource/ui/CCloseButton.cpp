/*
 * Answers a left-button press with the button's default handling alone.
 */
#include "netsource/ui/CCloseButton.h"

BEGIN_MESSAGE_MAP(CCloseButton, CButton)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

void CCloseButton::OnLButtonDown(UINT, CPoint) {
    Default();
}
