#pragma once

#include "compactpdf/rst/framework/RstHeader.h"

#include <cstdint>

/// The arguments of RstReadRaw::create carried through the generic reader factories; the data they
/// describe is pitch x height bytes.
struct RstReadRawParams {
    RstHeader header;
    uint32_t pitch = 0;
    bool bottom_up = false;
    bool bit_reverse = false;
};

/// The arguments of RstReadCode::create carried through the generic reader factories. windowed: value is
/// the length of the window read; otherwise value is the chunk, 0 meaning 8192, read to the storage's end.
struct RstReadCodeParams {
    RstHeader header;
    int32_t value = 0;
    bool windowed = false;
    bool bit_reverse = false;
};
