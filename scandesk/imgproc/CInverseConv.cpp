/*
 * Complements each band in place after its conversion to the result's format, or passes it on
 * unchanged, leaving reading, writing and progress to the shared band loop.
 */
#include "scandesk/imgproc/CInverseConv.h"

#include "scandesk/Image/CComImage.h"
#include "scandesk/Image/CImageData.h"

void CInverseConv::Convert(CComImage* source, CComImage*) {
    ImageRect s;
    source->GetBounds(&s);
    RunBandLoop(
        s.bottom - s.top, false, true,
        [&](CImageData* block, int32_t top, int32_t rows) { ReadSourceRows(block, top, rows); },
        [&](CImageData* block, int32_t, int32_t) {
            if (m_invert == 1)
                block->InvertBits();
            return block;
        });
}
