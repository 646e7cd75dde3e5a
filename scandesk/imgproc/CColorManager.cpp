/*
 * Supplies a do-nothing transform and maps the colour space signature in an ICC header to a pixel
 * type.
 */
#include "scandesk/imgproc/CColorManager.h"

#include <cstring>

#include "scandesk/Common/CComFile.h"
#include "scandesk/Common/StFileOpen.h"

void CColorManager::Transform(int32_t, int32_t, const uint8_t*, int32_t, int32_t, int32_t, uint8_t*, int32_t,
                              int32_t, int32_t) {}

int CColorManager::ProfileColorSpace(CComFile* file) {
    StFileOpen open(file, 1);
    uint8_t header[128] = {};
    file->SetPosition(0, 1);
    // Bytes 16-19 are the last ones compared, so 20 are enough even if the read stops short of
    // 128.
    if (file->Read(header, sizeof header) < 20)
        return -1;
    // ICC.1 7.2.6: the data colour space signature at bytes 16-19.
    if (std::memcmp(header + 16, "RGB ", 4) == 0)
        return 8;
    if (std::memcmp(header + 16, "CMYK", 4) == 0)
        return 9;
    if (std::memcmp(header + 16, "GRAY", 4) == 0)
        return 3;
    return -1;
}
