#pragma once

// What the PDF writers share inside the folder.

#include "compactpdf/rst/framework/RstEnvironment.h"

#include <cstdint>

namespace pdf_writer {

/// Hands a status and its text to the environment's observer, with no node attached.
inline void report(int32_t status, const char* text) {
    RstEnvironment::instance()->report(nullptr, status, text);
}

} // namespace pdf_writer
