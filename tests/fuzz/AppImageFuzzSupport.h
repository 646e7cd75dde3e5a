#pragma once
// Drives one of the application's image classes over fuzz input: the header is read from a memory
// file and, for images of a sensible size, every row in blocks of 16. The classes report bad input
// by throwing their unsigned codes; anything else escapes and is a finding.

#include <cstddef>
#include <cstdint>

#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/Image/CComImage.h"
#include "scandesk/Image/CImageData.h"

namespace appfuzz {

// Requests beyond this many pixels are the caller's choice to make, not the reader's.
constexpr int64_t kMaxPixels = int64_t{1} << 22;

inline void ReadWholeImage(CComImage& image, const uint8_t* data, size_t size) {
    CMemoryFile file;
    try {
        file.OpenAlways(3);
        if (size > 0) {
            file.Write(data, static_cast<uint32_t>(size));
            file.Flush();
            file.SetPosition(0, 1);
        }
        image.SetFileNotOwned(1);
        image.ReadHeader(&file);
        ImageRect b;
        image.GetBounds(&b);
        const int64_t width = b.right - b.left, height = b.bottom - b.top;
        if (width <= 0 || height <= 0 || width * height > kMaxPixels)
            return;
        for (int32_t top = 0; top < height; top += 16) {
            const int32_t bottom = top + 16 < height ? top + 16 : static_cast<int32_t>(height);
            CImageData block({static_cast<int32_t>(width), static_cast<int32_t>(height), 0, top,
                              static_cast<int32_t>(width), bottom},
                             0);
            image.ReadRows(&block);
        }
        image.EndRows();
    } catch (unsigned long) {
    } catch (long) {
    } catch (int) {
    }
}

} // namespace appfuzz
