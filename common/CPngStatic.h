#pragma once
// A static control that shows a PNG picture from the resources, stretched over the control.
// The control must have the owner-drawn style; it draws itself when its parent receives the
// WM_DRAWITEM of its paint.

#include "platform/windows.h"
#include "platform/mfc/CStatic.h"
#include "platform/ui/gdiplus.h"

class CPngStatic : public CStatic {
public:
    CPngStatic() = default;
    ~CPngStatic() override;

    /// Replaces the picture by PNG `id` of the current resource module (the language library when
    /// one is in use) and invalidates the control. False, the control then empty, when the
    /// resource is missing or cannot be decoded.
    bool LoadPng(UINT id);
    /// Resizes the control to the picture's size, keeping its top-left corner in the parent.
    void FitToImage();
    /// Draws the picture stretched over the whole client rectangle; nothing without a picture.
    virtual void DrawItem(LPDRAWITEMSTRUCT drawItem);
    /// The picture, or null; the control keeps ownership.
    const Gdiplus::Image* GetImage() const { return m_pImage; }

protected:
    BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    Gdiplus::Image* m_pImage = nullptr;
};

/// The PNG resource `id` of `module` (type "PNG") decoded into a new bitmap that owns its pixels;
/// null when the resource is missing or is no readable PNG. The caller deletes the bitmap.
Gdiplus::Bitmap* LoadPngResource(HMODULE module, UINT id);
