/*
 * Samples a sparse grid of pixels from each colour band into a quantiser, then turns the collected
 * colours into the image's palette. Begin fixes the grid steps from the image size, Feed may run
 * many times, and End must come last because it partitions what was gathered.
 */
#include "scandesk/imgproc/CPaletteStrategy.h"

#include "scandesk/Image/CComImage.h"
#include "scandesk/Image/CImageData.h"

int CPaletteStrategy::Begin(CComImage* image) {
    m_image = image;
    ImageRect bounds;
    image->GetBounds(&bounds);
    const int32_t width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
    m_columnStep = static_cast<int16_t>(width > 100 ? width / 100 : 1);
    m_rowStep = static_cast<int16_t>(height > 100 ? height / 100 : 1);
    return 1;
}

void CPaletteStrategy::Feed(CImageData* block) {
    ImageFormat f;
    block->GetFormat(&f);
    if ((f.pixelType != 7 && f.pixelType != 8) || block->GetBuffer() == nullptr)
        return;
    const uint8_t* red =
        static_cast<const uint8_t*>(block->GetBuffer()) + (f.pixelType == 8 ? f.sampleOffset : 0);
    const int32_t width = block->Width(), rows = block->Rows();
    const int32_t columnStep = m_columnStep, rowStep = m_rowStep;
    for (int32_t y = 0; y < rows; y += rowStep, red += static_cast<intptr_t>(rowStep) * f.bytesPerRow) {
        // A phase that moves along the rows so that the samples do not form columns.
        const int32_t k = (y / columnStep) % columnStep;
        // Dropping k samples keeps the shifted run inside the row: width 2550 and step 25 give 102
        // samples at phase 0, and 78 at phase 24, the last at column 1949.
        const int32_t count = width / columnStep - k;
        if (count <= 0)
            continue;
        const uint8_t* r = red + static_cast<intptr_t>(k) * f.bytesPerPixel;
        m_quantizer.AddPixels(r, r + f.sampleOffset, r + 2 * f.sampleOffset, nullptr, count,
                              columnStep * f.bytesPerPixel);
    }
}

void CPaletteStrategy::End() {
    m_quantizer.ComputeMoments();
    m_quantizer.Partition();
    m_image->SetPalette(m_quantizer.BuildPalette());
}
