#pragma once

// How the ANSI calls of this folder hand a string back to a caller's buffer.

#include <cstring>
#include <string>

#include "platform/base/WinTypes.h"

namespace sdfiles {

// Copies text and its terminator when the buffer holds both and answers the characters copied;
// otherwise copies nothing and answers the size the buffer needs, terminator included.
inline DWORD copyOut(const std::string& text, LPSTR buffer, DWORD size) {
    if (buffer == nullptr || size < text.size() + 1)
        return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

} // namespace sdfiles
