#pragma once
// A static control of the main dialog that shows one image of an image list, drawn transparently
// (the list's mask colour lets the dialog show through) and centred in the control.

#include "platform/mfc/CImageList.h"
#include "platform/mfc/CStatic.h"

class CImageListView : public CStatic {
public:
    CImageListView() = default;
    CImageListView(const CImageListView&) = delete;
    CImageListView& operator=(const CImageListView&) = delete;

    /// Replaces the list with the images of bitmap resource `bitmapId`, each `imageWidth` wide,
    /// `mask` marking transparent pixels. False when the bitmap cannot be loaded (the view then
    /// shows nothing).
    BOOL CreateList(UINT bitmapId, int imageWidth, int grow, COLORREF mask);
    /// The image shown; a negative index shows none.
    void SetImageIndex(int index) { m_nImage = index; }
    int GetImageIndex() const { return m_nImage; }
    const CImageList& List() const { return m_ImageList; }

protected:
    void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    CImageList m_ImageList;
    int m_nImage = 0;
    WORD m_wListState = 0; ///< 65535 once a list has been asked for
};
