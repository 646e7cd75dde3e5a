/*
 * Creates a GDI pen and hands it to the CGdiObject base. The constructor drops CreatePen's result,
 * so check the handle afterwards.
 */
#pragma once
// The class library's pen.

#include "platform/mfc/CGdiObject.h"

class CPen : public CGdiObject {
public:
    CPen() = default;
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    operator HPEN() const { return static_cast<HPEN>(m_hObject); } // NOLINT
    BOOL CreatePen(int style, int width, COLORREF color) { return Attach(::CreatePen(style, width, color)); }
};
