/*
 * Decodes a PNG resource into a GDI+ bitmap and paints it as the face of an owner-drawn static
 * control. LoadPng replaces the bitmap the control owns, FitToImage takes the size from it, and
 * OnChildNotify passes draw requests to DrawItem. GDI+ must be running before a load and until the
 * bitmap is deleted.
 */
#include "common/CPngStatic.h"

#include <cstring>

#include "platform/mfc/CRect.h"
#include "platform/memory/objidl.h"

// Returns null when the resource is absent or empty, or the stream can't be made; otherwise the
// caller owns the bitmap.
Gdiplus::Bitmap* LoadPngResource(HMODULE module, UINT id) {
    HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(static_cast<WORD>(id)), "PNG");
    if (resource == nullptr)
        return nullptr;
    DWORD size = SizeofResource(module, resource);
    HGLOBAL data = LoadResource(module, resource);
    const void* bytes = data != nullptr ? LockResource(data) : nullptr;
    if (bytes == nullptr || size == 0)
        return nullptr;

    // The stream reads from movable global memory of its own, freed with the stream; the bitmap
    // decodes everything it needs while it is made, so nothing refers to this memory afterwards.
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
    if (copy == nullptr)
        return nullptr;
    void* target = GlobalLock(copy);
    if (target == nullptr) {
        GlobalFree(copy);
        return nullptr;
    }
    std::memcpy(target, bytes, size);
    GlobalUnlock(copy);
    IStream* stream = nullptr;
    // TRUE hands the copy to the stream, so it is freed here only when creation fails.
    if (CreateStreamOnHGlobal(copy, TRUE, &stream) != S_OK) {
        GlobalFree(copy);
        return nullptr;
    }
    Gdiplus::Bitmap* bitmap = Gdiplus::Bitmap::FromStream(stream);
    stream->Release();
    return bitmap;
}

CPngStatic::~CPngStatic() {
    delete m_pImage;
}

bool CPngStatic::LoadPng(UINT id) {
    // The old picture goes first, so a failed load leaves the control with none and DrawItem then
    // paints nothing.
    delete m_pImage;
    m_pImage = LoadPngResource(AfxGetResourceHandle(), id);
    if (m_hWnd != nullptr)
        Invalidate(TRUE);
    return m_pImage != nullptr;
}

void CPngStatic::FitToImage() {
    if (m_pImage == nullptr || m_hWnd == nullptr)
        return;
    CRect rect;
    GetWindowRect(&rect);
    if (CWnd* parent = GetParent())
        parent->ScreenToClient(&rect);
    MoveWindow(rect.left, rect.top, static_cast<int>(m_pImage->GetWidth()),
               static_cast<int>(m_pImage->GetHeight()));
}

void CPngStatic::DrawItem(LPDRAWITEMSTRUCT drawItem) {
    if (m_pImage == nullptr || drawItem == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    Gdiplus::Graphics graphics(drawItem->hDC);
    // Stretches the picture to the client area; without FitToImage its proportions may change.
    graphics.DrawImage(m_pImage, client.left, client.top, client.Width(), client.Height());
}

// Windows sends WM_DRAWITEM to the parent, which reflects it here; TRUE marks it as handled.
BOOL CPngStatic::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (msg == WM_DRAWITEM) {
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        return TRUE;
    }
    return CStatic::OnChildNotify(msg, wParam, lParam, result);
}
