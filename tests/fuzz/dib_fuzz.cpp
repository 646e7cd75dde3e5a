// BMP files loaded into the display's device-independent bitmap, then drawn.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/ui/gdi.h"
#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/Image/CDIBitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20))
        return 0;
    std::vector<uint8_t> copy(data, data + size);
    CMemoryFile file(copy.data(), static_cast<uint32_t>(size));
    static HDC dc = [] {
        HDC memory = CreateCompatibleDC(nullptr);
        SelectObject(memory, CreateCompatibleBitmap(memory, 64, 64));
        return memory;
    }();
    try {
        file.OpenExisting(1);
        CDIBitmap dib;
        dib.LoadBMP(&file);
        const RECT dest{0, 0, 64, 64};
        dib.StretchDraw(dc, &dest, nullptr);
    } catch (unsigned long) {
    } catch (long) {
    } catch (int) {
    }
    return 0;
}
