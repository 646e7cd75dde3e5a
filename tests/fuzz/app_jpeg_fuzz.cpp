// The application's JPEG library, through its image class: header and every row of a JPEG (JFIF,
// DOZUD, interleaved or one scan per component) held in a memory file.

#include <cstddef>
#include <cstdint>

#include "scandesk/Image/CJPEGImage.h"
#include "tests/fuzz/AppImageFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CJPEGImage image(0, 0);
    appfuzz::ReadWholeImage(image, data, size);
    return 0;
}
