#pragma once
// Failure codes of the application's image toolkit. Failures are thrown as `unsigned long`
// carrying an unsigned 32-bit value: negative codes are thrown as their 32-bit two's
// complement (-3500 travels as 0xFFFFF24C), so catchers compare against these constants
// or against ComError_Code(-3500). The file classes throw some codes as `long` and `int`;
// those are noted where they are thrown.

#include <cstdint>

/// The unsigned 32-bit value of a code, widened to the thrown type.
constexpr unsigned long ComError_Code(int32_t code) {
    return static_cast<unsigned long>(static_cast<uint32_t>(code));
}

constexpr unsigned long kComErrCancelled = 1; // a progress callback answered 0
constexpr unsigned long kComErrOutOfMemory = 8;
constexpr unsigned long kComErrBelowBlock = 100; // pointer before the start of a block
constexpr unsigned long kComErrAboveBlock = 101; // pointer past one beyond the end of a block
constexpr unsigned long kComErrImageType = ComError_Code(-3499);
constexpr unsigned long kComErrPixelType = ComError_Code(-3500);

/// Throws the code as `unsigned long`.
[[noreturn]] inline void ComThrow(unsigned long code) {
    throw code;
}
