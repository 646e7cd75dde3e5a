#pragma once
// Sizes of memory files that hold an image region, and the memory files themselves. Every size
// includes 2048 spare bytes for headers.

#include <cstdint>

#include "scandesk/Image/CComImage.h"

class CMemoryFile;

/// rows x (bytes per row of the width, rounded up to a multiple of 4) + 2048, for the rectangle or,
/// when it is null, the image's bounds, in the image's pixel type.
uint32_t ImageRegionBufferSize(CComImage* image, const ImageRect* rect);
/// A new memory file Reset to the size (the caller owns it). Throws 8.
CMemoryFile* CreateSizedMemoryFile(uint32_t size);
/// CreateSizedMemoryFile(ImageRegionBufferSize(image, rect)).
CMemoryFile* CreateRegionMemoryFile(CComImage* image, const ImageRect* rect);
