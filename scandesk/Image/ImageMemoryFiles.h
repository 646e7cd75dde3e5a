#pragma once
// Sizes of memory files that hold an image region, and the memory files themselves. Every size
// includes 2048 spare bytes for headers.

#include <cstdint>

#include "scandesk/Image/CComImage.h"

class CMemoryFile;

/// rows x (bytes per row of the width, rounded up to a multiple of 4) + 2048, for the rectangle or,
/// when it is null, the image's bounds, in the image's pixel type.
uint32_t ImageRegionBufferSize(CComImage* image, const ImageRect* rect);
/// Whether a rectangle is taken as it is or with each value limited to -32768..32767 first
/// (ClampRect16).
enum class RectClamp { kNone, kTo16Bits };

/// The bytes a file of `imageType` needs for the rectangle in `pixelType`, with b the bytes per row
/// of the rectangle's width: types 2 and 10 (JPEG-coded) b x rows / 2; type 3 (J6I) b x 576, for a
/// J6I image has 576 rows whatever the rectangle says; type 6 (BMP) b rounded up to a multiple of 4,
/// x rows; others b x rows; each + 2048. -3500 for a pixel type outside 1..8; 8 for a size that
/// does not fit 32 bits.
uint32_t EstimateImageFileSize(int32_t pixelType, const ImageRect& rect, int imageType,
                               RectClamp clamp = RectClamp::kNone);
/// The image's bounds, except that a J6I image (type 3) has 576 rows from its top; with
/// RectClamp::kTo16Bits the result goes through ClampRect16. A null image gives an empty rectangle.
void GetImageExtent(CComImage* image, ImageRect* out, RectClamp clamp = RectClamp::kNone);
/// A new memory file Reset to the size (the caller owns it). Throws 8.
CMemoryFile* CreateSizedMemoryFile(uint32_t size);
/// CreateSizedMemoryFile(ImageRegionBufferSize(image, rect)).
CMemoryFile* CreateRegionMemoryFile(CComImage* image, const ImageRect* rect);
/// CreateSizedMemoryFile(EstimateImageFileSize(pixelType, rect, imageType, clamp)).
CMemoryFile* CreateEstimatedMemoryFile(const ImageRect& rect, int imageType, int32_t pixelType,
                                       RectClamp clamp = RectClamp::kNone);
