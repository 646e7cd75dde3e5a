// The application's BMP image class: header and every row of a bitmap held in a memory file.

#include <cstddef>
#include <cstdint>

#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/Image/CBMPImage.h"
#include "tests/fuzz/AppImageFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CBMPImage image(0, 0);
    appfuzz::ReadWholeImage(image, data, size);
    return 0;
}
