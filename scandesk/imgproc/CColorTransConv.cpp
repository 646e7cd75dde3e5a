/*
 * Converts colours band by band through a manager that SetColorManager checks against the source
 * before storing the result pixel type. Convert gives RunBandLoop a reader and an operation. With
 * a manager, the operation transforms each band into a second block in the result's format;
 * without one, the reader has already converted the band and it is written as it is.
 */
#include "scandesk/imgproc/CColorTransConv.h"

#include "scandesk/Common/ComErrors.h"
#include "scandesk/Image/CComImage.h"
#include "scandesk/Image/CImageData.h"
#include "scandesk/Image/PixelType.h"
#include "scandesk/imgproc/CColorManager.h"

void CColorTransConv::SetColorManager(CColorManager* manager) {
    m_manager = manager;
    // Prepare writes the result header with this type, so the manager must be set before Execute.
    m_resultPixelType = NormalizePixelType(manager->GetOutputType());
    ImageFormat format;
    m_source->GetFormat(&format);
    if (PixelType_ColorClass(manager->GetInputType()) != PixelType_ColorClass(format.pixelType)) {
        // Drops the refused manager, so a later Convert would take the path without one.
        m_manager = nullptr;
        ComThrow(ComError_Code(-1));
    }
}

void CColorTransConv::Convert(CComImage* source, CComImage* result) {
    ImageRect s, r;
    source->GetBounds(&s);
    result->GetBounds(&r);
    ImageFormat resultFormat;
    result->GetFormat(&resultFormat);
    // Declared outside the lambdas because the loop still writes from this block after the
    // operation has returned its address.
    CImageData destination({r.right - r.left, r.bottom - r.top, 0, 0, 0, 0}, 0);
    // The loop's own conversion is off (second flag), since Transform needs the band in the
    // source's format.
    RunBandLoop(
        s.bottom - s.top, false, false,
        [&](CImageData* block, int32_t top, int32_t rows) {
            ReadSourceRows(block, top, rows);
            if (m_manager == nullptr) {
                // Without a manager: error diffusion into the result's type.
                block->ConvertTo(resultFormat, 101);
            }
        },
        [&](CImageData* block, int32_t, int32_t rows) -> CImageData* {
            if (m_manager == nullptr)
                return block;
            ImageBounds b;
            block->GetBounds(&b);
            destination.SetBounds(b);
            destination.Allocate(resultFormat);
            ImageFormat sf;
            block->GetFormat(&sf);
            // Type 8 pixels start with a sample that is not a colour.
            const int32_t sourceSkip = sf.pixelType == 8 ? 1 : 0,
                          destinationSkip = resultFormat.pixelType == 8 ? 1 : 0;
            m_manager->Transform(
                rows, s.right - s.left, static_cast<const uint8_t*>(block->GetBuffer()) + sourceSkip,
                sf.sampleOffset, sf.bytesPerRow, sf.bytesPerPixel,
                static_cast<uint8_t*>(destination.GetBuffer()) + destinationSkip, resultFormat.sampleOffset,
                resultFormat.bytesPerRow, resultFormat.bytesPerPixel);
            return &destination;
        });
}
