// The application's thumbnail opening: a TIFF page chain searched for a reduced page, or a JPEG's
// JFIF extension thumbnail, from a memory file; the thumbnail found is read whole.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/Image/CComImage.h"
#include "scandesk/Image/CImageData.h"
#include "scandesk/imgproc/ImageThumbnail.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CMemoryFile file;
    try {
        file.OpenAlways(3);
        if (size > 0)
            file.Write(data, static_cast<uint32_t>(size));
        file.Flush();
        file.Close();
    } catch (...) {
        return 0;
    }
    // OpenThumbnailImage never passes a failure on.
    std::unique_ptr<CComImage> thumbnail(OpenThumbnailImage(&file, 0));
    if (thumbnail == nullptr)
        return 0;
    try {
        ImageRect b;
        thumbnail->GetBounds(&b);
        const int64_t width = b.right - b.left, height = b.bottom - b.top;
        if (width <= 0 || height <= 0 || width * height > (int64_t{1} << 20))
            return 0;
        CImageData block({static_cast<int32_t>(width), static_cast<int32_t>(height), 0, 0,
                          static_cast<int32_t>(width), static_cast<int32_t>(height)},
                         0);
        thumbnail->ReadRows(&block);
        thumbnail->EndRows();
    } catch (unsigned long) {
    } catch (long) {
    } catch (int) {
    }
    return 0;
}
