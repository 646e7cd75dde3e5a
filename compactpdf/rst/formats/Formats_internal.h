#pragma once
// Small helpers that several readers of this folder share.

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"

#include <cstdint>

namespace rst_formats_internal {

/// Byte-order values of the storages' integer reads.
constexpr int kLittleEndian = 1;
constexpr int kBigEndian = 0;

/// Reports a status through the environment, naming no node. The default observer throws.
inline void report(int32_t status, const char* text) {
    RstEnvironment::instance()->report(nullptr, status, text);
}

/// The header of a bilevel image of the drawing formats: 1 bit, 1 sample, reversed grey (1 is black).
inline RstHeader bilevel_header(int32_t width, int32_t height, int32_t coding) {
    RstHeader h;
    h.width = width;
    h.height = height;
    h.bits_per_sample = 1;
    h.samples_per_pixel = 1;
    h.sample_format = RstHeader::SAMPLE_UNSIGNED;
    h.color_type = RstColorType::gray_reverse();
    h.coding = coding;
    return h;
}

} // namespace rst_formats_internal
