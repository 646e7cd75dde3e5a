/*
 * Chooses the result pixel type and the rectangles for the scaling conversion in
 * CImgConv::Convert. That conversion takes its scaled size from the content rectangle, so the
 * setters belong before it.
 */
#include "scandesk/imgproc/CModeConv.h"

#include "scandesk/Image/CComImage.h"

CModeConv::CModeConv(CComImage* source, CComFile* resultFile) {
    Attach(source, resultFile);
    m_resultPixelType = NormalizePixelType(m_resultPixelType);
}

void CModeConv::SetRect(const IntRect& rect) {
    m_resultRect = rect;
    m_contentRect = rect;
}

void CModeConv::FitInto(int32_t width, int32_t height) {
    m_resultRect = FittedSource(width, height);
    m_contentRect = m_resultRect;
}

void CModeConv::SetRectFit(const IntRect& rect, int32_t width, int32_t height) {
    m_resultRect = rect;
    m_contentRect = FittedSource(width, height);
}
