/*
 * Implements two in-place band filters: one lightens the block, the other calls a function if set.
 */
#include "scandesk/imgproc/CImageDataFilter.h"

#include "scandesk/Image/CImageData.h"

void CCompositeFilter::Apply(CImageData* block, int) {
    block->Lighten();
}

void CFunctionFilter::Apply(CImageData* block, int last) {
    if (m_function != nullptr)
        m_function(block, last, m_user);
}
