/*
 * Compares objects by address and formats that address for debugging.
 */
#include "scandesk/codecs/DObject.h"

#include <cstdint>
#include <cstdio>

namespace {
// Shared by all objects: a caller must use or copy the text before the next call. Even 16 hex
// digits with prefix and terminator need only 19 bytes.
char g_debugText[32];
} // namespace

DObject::~DObject() = default;

int DObject::IsSame(const DObject* object) const {
    return object == this ? 1 : 0;
}

const char* DObject::DebugText() const {
    return DebugTextOf(this);
}

DObject* DObject::Self() {
    return this;
}

const char* DObject::DebugTextOf(const DObject* object) {
    if (object == nullptr) {
        std::snprintf(g_debugText, sizeof g_debugText, "(null)");
    } else {
        std::snprintf(g_debugText, sizeof g_debugText, "0x%08lX",
                      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(object)));
    }
    return g_debugText;
}
