/*
 * Creates solid GDI brushes, passing the new handle to the inherited Attach; the default
 * constructor leaves creation for later.
 */
#pragma once
// The class library's brush.

#include "platform/mfc/CGdiObject.h"

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); } // NOLINT
    BOOL CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }
};
