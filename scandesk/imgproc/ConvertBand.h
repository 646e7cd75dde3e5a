#pragma once
// Puts a band operation (a row scaler, or the rotation engine) between a source band and a
// destination band: bands whose pixels are not whole byte samples (bilevel, 4-bit grey, 4-bit
// palette, 16-bit colour) and 8-bit palette bands are first brought to 8-bit grey or RGB, the
// operation runs, and the destination band is converted to the final format when it differs.

#include <cstdint>

#include "scandesk/imgproc/IntRect.h"

class CComImage;
class CImageData;

/// One band operation: step(source block, destination block, operation object).
using BandStep = void (*)(CImageData* source, CImageData* destination, void* operation);

/// The pixel type a band operation works in for a source of `sourceType`: 8-bit grey for bilevel
/// and 4-bit grey, RGB for palettes (their indices do not blend) and 16-bit colour; any other
/// type is its own.
int32_t BandWorkingType(int32_t sourceType);

/// CScaleImage::Scale of the operation (a CScaleImage); nothing for a null operation.
void ScaleBandStep(CImageData* source, CImageData* destination, void* operation);

/// The final format is the destination block's own when `useDestinationFormat` is set, else the
/// result image's. The destination block must carry the destination rectangle as its bounds.
void ConvertBand(void* operation, CImageData* source, BandStep step, int useDestinationFormat,
                 CComImage* sourceImage, CComImage* resultImage, CImageData* destination,
                 const IntRect& sourceRect, const IntRect& destinationRect, int ditherKind);
