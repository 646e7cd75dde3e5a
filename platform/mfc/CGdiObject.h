#pragma once
// The class library's GDI objects: a bitmap, brush or pen owned by a C++ object and deleted
// with it.

#include "platform/ui/ui.h"

class CGdiObject {
public:
    CGdiObject() = default;
    virtual ~CGdiObject() { DeleteObject(); }
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    HGDIOBJ m_hObject = nullptr;
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    BOOL Attach(HGDIOBJ object) {
        if (m_hObject != nullptr || object == nullptr)
            return FALSE;
        m_hObject = object;
        return TRUE;
    }
    HGDIOBJ Detach() {
        HGDIOBJ h = m_hObject;
        m_hObject = nullptr;
        return h;
    }
    /// Deletes the object; FALSE (and the handle kept) while it is selected into a DC.
    BOOL DeleteObject() {
        if (m_hObject == nullptr)
            return FALSE;
        if (!::DeleteObject(m_hObject))
            return FALSE;
        m_hObject = nullptr;
        return TRUE;
    }
};
