#pragma once
// Puts a band operation (a row scaler, or the rotation engine) between a source band and a
// destination band: bilevel and palette bands are first brought to 8-bit grey or RGB, the
// operation runs, and the destination band is converted to the final format when it differs.

#include <cstdint>

#include "scandesk/imgproc/IntRect.h"

class CComImage;
class CImageData;

/// One band operation: step(source block, destination block, operation object).
using BandStep = void (*)(CImageData* source, CImageData* destination, void* operation);

/// CScaleImage::Scale of the operation (a CScaleImage); nothing for a null operation.
void ScaleBandStep(CImageData* source, CImageData* destination, void* operation);

/// The final format is the destination block's own when `useDestinationFormat` is set, else the
/// result image's. The destination block must carry the destination rectangle as its bounds.
void ConvertBand(void* operation, CImageData* source, BandStep step, int useDestinationFormat,
                 CComImage* sourceImage, CComImage* resultImage, CImageData* destination,
                 const IntRect& sourceRect, const IntRect& destinationRect, int ditherKind);
