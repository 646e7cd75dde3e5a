// The application's TIFF image class: the first page's header and rows, from a memory file.

#include <cstddef>
#include <cstdint>

#include "scandesk/codecs/CTIFFImage.h"
#include "tests/fuzz/AppImageFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CTIFFImage image(0, 0);
    appfuzz::ReadWholeImage(image, data, size);
    return 0;
}
