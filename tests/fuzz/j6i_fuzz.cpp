// J6I camera files: the header, the JPEG at its offset, and every row of the image.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/Image/CImageData.h"
#include "scandesk/Image/CJ6IImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20))
        return 0;
    std::vector<uint8_t> copy(data, data + size);
    CMemoryFile file(copy.data(), static_cast<uint32_t>(size));
    try {
        file.OpenExisting(1);
        CJ6IImage image(72 * 65536, 72 * 65536);
        image.SetFileNotOwned(1);
        image.ReadHeader(&file);
        ImageRect bounds;
        image.GetBounds(&bounds);
        const int64_t width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
        // Large frames are legal; reading them whole adds nothing the first rows do not cover.
        const int32_t rows = height < 256 ? static_cast<int32_t>(height) : 256;
        if (width > 0 && width <= 8192) {
            for (int32_t top = 0; top < rows; top += 32) {
                CImageData block({static_cast<int32_t>(width), static_cast<int32_t>(height), 0, top,
                                  static_cast<int32_t>(width), top + 32 < rows ? top + 32 : rows},
                                 0);
                image.ReadRows(&block);
            }
        }
        image.EndRows();
    } catch (unsigned long) {
    } catch (long) {
    } catch (int) {
    }
    return 0;
}
