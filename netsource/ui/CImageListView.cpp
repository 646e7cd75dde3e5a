#include "netsource/ui/CImageListView.h"

#include "netsource/core/CSourceStrings.h"
#include "platform/modules/modules.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/gdi.h"

BEGIN_MESSAGE_MAP(CImageListView, CStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL CImageListView::CreateList(UINT bitmapId, int imageWidth, int grow, COLORREF mask) {
    m_wListState = 65535;
    m_ImageList.DeleteImageList();
    // The bitmap is the source's own: the program that loaded the source has other resources.
    HINSTANCE previous = AfxGetResourceHandle();
    AfxSetResourceHandle(CSourceStrings::Module());
    const BOOL made = m_ImageList.Create(bitmapId, imageWidth, grow, mask);
    AfxSetResourceHandle(previous);
    return made;
}

void CImageListView::OnPaint() {
    PAINTSTRUCT paint{};
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    if (m_nImage >= 0 && m_ImageList.GetSafeHandle() != nullptr) {
        // Centred when the image's size can be read, else at the top-left corner.
        RECT client{};
        ::GetClientRect(m_hWnd, &client);
        POINT at{0, 0};
        IMAGEINFO info{};
        if (m_ImageList.GetImageInfo(m_nImage, &info)) {
            at.x = (client.right - (info.rcImage.right - info.rcImage.left)) / 2;
            at.y = (client.bottom - (info.rcImage.bottom - info.rcImage.top)) / 2;
        }
        ::ImageList_Draw(m_ImageList, m_nImage, dc, at.x, at.y, ILD_TRANSPARENT);
    }
    ::EndPaint(m_hWnd, &paint);
}
