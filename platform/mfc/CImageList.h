/*
 * Owns one Win32 image list handle and wraps the ImageList calls that fill, query and draw it.
 * Either Create gives the object its list, and the other operations work on that handle until
 * DeleteImageList or the destructor frees it. Copying is disabled so that two objects can't
 * destroy the same list.
 */
#pragma once
// The class library's image list.

#include "platform/mfc/CBitmap.h"
#include "platform/mfc/CDC.h"
#include "platform/modules/modules.h"

class CImageList {
public:
    CImageList() = default;
    virtual ~CImageList() { DeleteImageList(); }
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    HIMAGELIST m_hImageList = nullptr;
    operator HIMAGELIST() const { return m_hImageList; } // NOLINT
    HIMAGELIST GetSafeHandle() const { return m_hImageList; }

    /// Cuts bitmap resource `bitmapId` of the class library's resource module into images `cx` wide.
    BOOL Create(UINT bitmapId, int cx, int grow, COLORREF mask) {
        // The old list goes first, so a failed Create leaves the object empty, not holding its
        // former images.
        DeleteImageList();
        m_hImageList =
            ::ImageList_LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(static_cast<WORD>(bitmapId)), cx,
                                   grow, mask, IMAGE_BITMAP, 0);
        return m_hImageList != nullptr;
    }
    BOOL Create(int cx, int cy, UINT flags, int initial, int grow) {
        DeleteImageList();
        m_hImageList = ::ImageList_Create(cx, cy, flags, initial, grow);
        return m_hImageList != nullptr;
    }
    // Returns the index of the first image added, or -1 on failure. The bitmap is cut by the
    // list's image width: 48 pixels across in a 16-pixel list adds three images.
    int Add(CBitmap* bitmap, COLORREF mask) { return ::ImageList_AddMasked(m_hImageList, *bitmap, mask); }
    int GetImageCount() const { return ::ImageList_GetImageCount(m_hImageList); }
    BOOL GetImageInfo(int index, IMAGEINFO* info) const {
        return ::ImageList_GetImageInfo(m_hImageList, index, info);
    }
    BOOL Draw(CDC* dc, int index, POINT at, UINT style) {
        return ::ImageList_Draw(m_hImageList, index, dc->m_hDC, at.x, at.y, style);
    }
    BOOL DeleteImageList() {
        if (m_hImageList == nullptr)
            return FALSE;
        ::ImageList_Destroy(m_hImageList);
        // Clearing the handle makes a repeated call, or the destructor after it, return FALSE
        // without destroying the list twice.
        m_hImageList = nullptr;
        return TRUE;
    }
};
