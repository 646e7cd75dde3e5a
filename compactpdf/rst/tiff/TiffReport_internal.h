#pragma once
// File-local helpers of the TIFF folder that several of its sources share.

#include "compactpdf/rst/framework/RstEnvironment.h"

#include <cstdint>

namespace rst_tiff_internal {

/// Reports a status through the environment, naming no node. The default observer throws.
inline void report(int32_t status, const char* text) {
    RstEnvironment::instance()->report(nullptr, status, text);
}

} // namespace rst_tiff_internal
