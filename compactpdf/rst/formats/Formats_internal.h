#pragma once
// Small helpers that several readers of this folder share.

#include "compactpdf/rst/framework/RstEnvironment.h"

#include <cstdint>

namespace rst_formats_internal {

/// Byte-order values of the storages' integer reads.
constexpr int kLittleEndian = 1;
constexpr int kBigEndian = 0;

/// Reports a status through the environment, naming no node. The default observer throws.
inline void report(int32_t status, const char* text) {
    RstEnvironment::instance()->report(nullptr, status, text);
}

} // namespace rst_formats_internal
