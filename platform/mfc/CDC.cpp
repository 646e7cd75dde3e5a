#include "platform/mfc/CDC.h"

#include <map>
#include <memory>
#include <mutex>

namespace {

// Objects selected through the class library, so that SelectObject can answer the object of
// the handle it replaced.
template <class T> T* objectOf(HGDIOBJ handle) {
    // These statics belong to the template instance, so each T has its own lock and map.
    static std::mutex mutex;
    static auto* standIns = new std::map<HGDIOBJ, std::unique_ptr<T>>();
    if (handle == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    auto& slot = (*standIns)[handle];
    if (!slot) {
        slot = std::make_unique<T>();
        slot->m_hObject = handle;
    }
    return slot.get();
}

// Stand-ins never own their handle: they are never destroyed (the maps live for the process).

} // namespace

namespace afx_thunk {
CDC* afxDcFromHandle(HDC hdc) {
    return CDC::FromHandle(hdc);
}
} // namespace afx_thunk

CDC* CDC::FromHandle(HDC hdc) {
    if (hdc == nullptr)
        return nullptr;
    static std::mutex mutex;
    static auto* standIns = new std::map<HDC, std::unique_ptr<CDC>>();
    std::lock_guard<std::mutex> lock(mutex);
    auto& slot = (*standIns)[hdc];
    if (!slot) {
        slot = std::make_unique<CDC>();
        slot->m_hDC = hdc;
    }
    return slot.get();
}

// A null argument passes a null handle, which GDI refuses, so the answer is null as well; the
// other typed overloads work alike.
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    return objectOf<CBitmap>(::SelectObject(m_hDC, bitmap ? bitmap->m_hObject : nullptr));
}

CBrush* CDC::SelectObject(CBrush* brush) {
    return objectOf<CBrush>(::SelectObject(m_hDC, brush ? brush->m_hObject : nullptr));
}

CFont* CDC::SelectObject(CFont* font) {
    return objectOf<CFont>(::SelectObject(m_hDC, font ? font->m_hObject : nullptr));
}

CPen* CDC::SelectObject(CPen* pen) {
    return objectOf<CPen>(::SelectObject(m_hDC, pen ? pen->m_hObject : nullptr));
}

void CDC::FillSolidRect(LPCRECT rect, COLORREF color) {
    HBRUSH brush = ::CreateSolidBrush(color);
    ::FillRect(m_hDC, rect, brush);
    ::DeleteObject(brush);
}

void CDC::Draw3dRect(LPCRECT rect, COLORREF topLeft, COLORREF bottomRight) {
    int w = rect->right - rect->left;
    int h = rect->bottom - rect->top;
    // The bottom-right colour owns the two shared corners. For a rectangle 0,0,10,5 the top line
    // covers x 0 to 8 and the left one y 0 to 3, while column 9 and row 4 are drawn in full.
    FillSolidRect(rect->left, rect->top, w - 1, 1, topLeft);
    FillSolidRect(rect->left, rect->top, 1, h - 1, topLeft);
    FillSolidRect(rect->right - 1, rect->top, 1, h, bottomRight);
    FillSolidRect(rect->left, rect->bottom - 1, w, 1, bottomRight);
}
