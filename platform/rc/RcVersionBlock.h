#pragma once
// Binary form of a version resource, as GetFileVersionInfoA hands it out.
//
// The layout is the one of the 16-bit Windows version resource, whose keys and texts are 8-bit
// strings (UTF-8 here): every node is
//   WORD  wLength        bytes of the node with its children, without trailing padding
//   WORD  wValueLength   bytes of the value (a text value counts its terminating NUL)
//   char  szKey[]        NUL-terminated, then padding to a 4-byte boundary
//   BYTE  Value[]        then padding to a 4-byte boundary
//   children             each starting on a 4-byte boundary
// The root's key is "VS_VERSION_INFO" and its value is VS_FIXEDFILEINFO (52 bytes, signature
// 0xFEEF04BD, structure version 1.0). Offsets are aligned from the start of the block.

#include <cstdint>
#include <vector>

#include "platform/rc/RcScript.h"

namespace sdrc {

class RcVersionBlock {
public:
    /// Builds the block; throws RcError when it exceeds the 65535 bytes a WORD length can give.
    static std::vector<uint8_t> build(const VersionResource& version);
};

} // namespace sdrc
