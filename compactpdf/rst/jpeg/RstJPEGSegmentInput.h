/*
 * Stateless helpers that take fields from a storage and answer whether the read was complete.
 */
#pragma once

#include "compactpdf/rst/framework/InputStorage.h"
#include <cstdint>

/// Big-endian fields of a storage.
class RstJPEGSegmentInput {
public:
    static bool u8(InputStorage* s, int& out);
    static bool u16(InputStorage* s, int& out);
    static bool bytes(InputStorage* s, uint8_t* out, int32_t n);
};
