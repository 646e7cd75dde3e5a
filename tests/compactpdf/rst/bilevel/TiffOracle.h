#pragma once

#include "tests/compactpdf/rst/bilevel/BilevelPage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rsttest {

/// Framing of a CCITT strip as TIFF states it.
struct CcittFraming {
    int compression = 4;     // 2 modified Huffman without EOLs, 3 T.4, 4 T.6
    uint32_t t4_options = 0; // bit 0 two-dimensional, bit 2 fill bits
};

/// The Group 4 strip that libtiff writes for page: the page stored as a one-strip uncompressed TIFF,
/// converted by `tiffcp -c g4`, its strip read back raw. Fails the test (and answers empty) when a step
/// fails.
std::vector<uint8_t> libtiff_g4_strip(const BilevelPage& page);

/// The strip that `tiffcp -c codec` writes for page (codec as tiffcp takes it: "g4", "g3:1d", "g3:2d:fill"
/// ...), read back raw; as libtiff_g4_strip otherwise.
std::vector<uint8_t> libtiff_strip(const BilevelPage& page, const std::string& codec);

/// The pixels libtiff decodes from code wrapped as the one strip of a TIFF of the given framing. ok is
/// false when libtiff refuses the strip.
BilevelPage libtiff_decode(const std::vector<uint8_t>& code, int width, int height,
                           const CcittFraming& framing, bool* ok);

/// A fresh temporary directory for one test; removed by the caller through remove_tree.
std::string make_temp_dir();
void remove_tree(const std::string& dir);

} // namespace rsttest
