/*
 * Lightens each band in place; the last-band flag is ignored.
 */
#include "scandesk/imgproc/CCompositeFilter.h"

#include "scandesk/Image/CImageData.h"

void CCompositeFilter::Apply(CImageData* block, int) {
    block->Lighten();
}
