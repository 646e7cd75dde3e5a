#include "scandesk/imgproc/ConvertBand.h"

#include "scandesk/Image/CComImage.h"
#include "scandesk/Image/CImageData.h"
#include "scandesk/imgproc/CScaleImage.h"

void ScaleBandStep(CImageData* source, CImageData* destination, void* operation) {
    if (operation != nullptr)
        static_cast<CScaleImage*>(operation)->Scale(source, destination);
}

int32_t BandWorkingType(int32_t sourceType) {
    switch (sourceType) {
    case 1:
    case 2:
        return 3;
    case 4:
    case 5:
    case 6:
        return 7;
    default:
        return sourceType;
    }
}

void ConvertBand(void* operation, CImageData* source, BandStep step, int useDestinationFormat,
                 CComImage* sourceImage, CComImage* resultImage, CImageData* destination,
                 const IntRect& sourceRect, const IntRect& destinationRect, int ditherKind) {
    // 1. Intermediate: the source's format at the destination's width.
    ImageFormat sourceFormat;
    source->GetFormat(&sourceFormat);
    ImageFormat intermediate = sourceFormat;
    intermediate.bytesPerRow = sourceImage->GetRowBytes(destinationRect.Width(), sourceFormat.pixelType);
    // 2. Final: the destination block's or the result image's format.
    ImageFormat final;
    if (useDestinationFormat) {
        destination->GetFormat(&final);
    } else {
        resultImage->GetFormat(&final);
    }
    bool needsFinal = sourceFormat.pixelType != final.pixelType;
    bool working = false;
    const int32_t w = BandWorkingType(sourceFormat.pixelType);
    if (w != sourceFormat.pixelType) {
        // 3. The operations move and blend whole byte samples, one pixel at a time: packed and
        // palette pixels are widened first.
        const int32_t bytesPerPixel = w == 3 ? 1 : 3;
        if (needsFinal && w == final.pixelType)
            needsFinal = false;
        source->ConvertTo({w, sourceImage->GetRowBytes(sourceRect.Width(), w), bytesPerPixel, 1, nullptr},
                          ditherKind);
        destination->Allocate(
            {w, resultImage->GetRowBytes(destinationRect.Width(), w), bytesPerPixel, 1, nullptr});
        working = true;
    } else {
        // The scaled pixels are held in the source's type until the final conversion.
        destination->Allocate(intermediate);
    }
    step(source, destination, operation);
    if (working || needsFinal)
        destination->ConvertTo(final, ditherKind);
}
