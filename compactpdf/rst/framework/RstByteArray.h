#pragma once

#include <cstdint>

/// A caller's byte array: where its bytes are and how many. The readers made from it copy the bytes, so
/// the caller may drop the array once the reader is made.
struct RstByteArray {
    const uint8_t* data = nullptr;
    int32_t size = 0;
};
