#pragma once
// What the JPEG library's own test files share.

#include "scandesk/codecs/jpeg/JpegLib.h"

namespace jpeg_test {

// Starts the library for one test.
struct Started {
    Started() { JpegLib_Init(1); }
    ~Started() { JpegLib_Term(); }
};

} // namespace jpeg_test
