/*
 * Copies a rectangle by reading each band at its place in the source and relabelling it with its
 * place in the result. SetCropRect must run before Execute, because the header takes its size from
 * m_resultRect.
 */
#include "scandesk/imgproc/CCropConv.h"

#include "scandesk/Image/CComImage.h"
#include "scandesk/Image/CImageData.h"

void CCropConv::SetCropRect(const IntRect& rect) {
    m_crop = rect;
    m_resultRect = IntRect(0, 0, rect.Width(), rect.Height());
    m_contentRect = m_resultRect;
}

void CCropConv::Convert(CComImage* source, CComImage*) {
    ImageRect s;
    source->GetBounds(&s);
    const int32_t width = m_resultRect.Width(), height = m_resultRect.Height();
    RunBandLoop(
        height, true, true,
        [&](CImageData* block, int32_t top, int32_t rows) {
            // With a crop top of 100, result rows 64 to 128 are read from source rows 164 to 228.
            block->SetBounds({s.right - s.left, s.bottom - s.top, m_crop.left, m_crop.top + top, m_crop.right,
                              m_crop.top + top + rows});
            source->ReadRows(block);
            block->SetBounds({width, height, 0, top, width, top + rows});
        },
        [](CImageData* block, int32_t, int32_t) { return block; });
}
