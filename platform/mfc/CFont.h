/*
 * Makes a font from a LOGFONTA and leaves its handle with the base class, which deletes it.
 */
#pragma once
// The class library's font.

#include "platform/mfc/CGdiObject.h"

class CFont : public CGdiObject {
public:
    operator HFONT() const { return static_cast<HFONT>(m_hObject); } // NOLINT
    BOOL CreateFontIndirect(const LOGFONTA* font) { return Attach(::CreateFontIndirectA(font)); }
    int GetLogFont(LOGFONTA* font) const { return ::GetObjectA(m_hObject, sizeof(LOGFONTA), font); }
};
