#pragma once
// What the raster fuzz targets share: reading a reader node to its end within a budget, under the
// environment's own observer (which throws RstStatus for every failure), so that a leak or a crash on a
// path that a report leaves shows up. The targets hold their reader in an RstRootPtr.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/framework/RstRootPtr.h"
#include "compactpdf/rst/framework/RstStatus.h"

namespace sdfuzz {

/// Reads lines until the reader answers 0, or until budgetLines lines or about budgetBytes were
/// delivered: a valid stream may hold far more lines than a fuzz run should wait for (a JBIG stripe of
/// millions of white lines is a marker of two bytes).
inline void drain(RstRead* reader, size_t budgetBytes = size_t{256} << 10, size_t budgetLines = 65536) {
    if (reader == nullptr)
        return;
    const int lineBytes = reader->line_bytes();
    if (lineBytes <= 0)
        return;
    std::vector<uint8_t> line(static_cast<size_t>(lineBytes));
    size_t delivered = 0;
    for (size_t lines = 0; lines < budgetLines && delivered < budgetBytes; ++lines) {
        const int n = reader->read(line.data());
        if (n <= 0)
            break;
        delivered += static_cast<size_t>(lineBytes);
    }
}

} // namespace sdfuzz
