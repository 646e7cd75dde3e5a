#pragma once
// File-local helpers of the MRC layer nodes that several of their sources share.

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstLABColorType.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"

#include <cstdint>

namespace rst_mrc_internal {

/// Reports a status through the environment, naming no node. The default observer throws.
inline void report(int32_t status, const char* text) {
    RstEnvironment::instance()->report(nullptr, status, text);
}

/// An uncoded image of unsigned samples without colour map, of the given depth and samples.
inline bool is_plain(const RstHeader& h, int32_t bits, int32_t samples) {
    return h.bits_per_sample == bits && h.samples_per_pixel == samples && h.sample_format == 0 &&
           h.coding == RstHeader::CODING_RAW && !h.colormap;
}

inline bool same_size(const RstHeader& a, const RstHeader& b) {
    return a.width == b.width && a.height == b.height;
}

/// The white of a three-sample colour page: ITU-T T.42 Lab (255, 128, 96), YCbCr and plain Lab with its
/// a* and b* centred on 128 (255, 128, 128).
inline void white_of(const RstColorType* type, uint8_t out[3]) {
    out[0] = 255;
    out[1] = 128;
    out[2] = type == RstLABColorType::itu_instance() ? 96 : 128;
}

} // namespace rst_mrc_internal
