#pragma once

#include <cstdint>

/// The output window of one line-encoding call: the caller's buffer and how much of it may be written.
class RstEncodeBuffer {
public:
    RstEncodeBuffer(uint8_t* dest, int32_t capacity) : dest(dest), capacity(capacity), written(0) {}

    /// Stores octet at dest[written] and answers 1 while there is room; answers -1 and stores nothing
    /// once capacity bytes have been written.
    int put_byte(uint8_t octet) {
        if (written < capacity) {
            dest[written++] = octet;
            return 1;
        }
        return -1;
    }

    uint8_t* dest;    ///< the caller's buffer
    int32_t capacity; ///< bytes that may be written
    int32_t written;  ///< bytes written so far
};
