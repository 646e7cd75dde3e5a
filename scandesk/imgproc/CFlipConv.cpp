/*
 * Mirrors an image band by band: the reader fetches the source rows that belong in the result
 * band, and the operation mirrors them within the block.
 */
#include "scandesk/imgproc/CFlipConv.h"

#include "scandesk/Image/CComImage.h"
#include "scandesk/Image/CImageData.h"

void CFlipConv::Convert(CComImage* source, CComImage*) {
    ImageRect s;
    source->GetBounds(&s);
    const int32_t height = s.bottom - s.top;
    RunBandLoop(
        height, false, true,
        [&](CImageData* block, int32_t top, int32_t rows) {
            // Mirrored top to bottom, result band [top, top + rows) comes from the mirrored rows.
            ReadSourceRows(block, m_vertical ? height - top - rows : top, rows);
            ImageBounds b;
            block->GetBounds(&b);
            // Moves the block from the rows it was read from to its result rows. With height 100,
            // vertical band 64 to 100 is read from rows 0 to 36.
            b.top = s.top + top;
            b.bottom = s.top + top + rows;
            block->SetBounds(b);
        },
        [&](CImageData* block, int32_t, int32_t) {
            block->Mirror(m_horizontal, m_vertical);
            return block;
        });
}
