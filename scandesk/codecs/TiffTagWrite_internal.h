#pragma once
// Value-field writing shared by the TIFF tag model's entry classes.

#include <cstdint>
#include <cstdio>
#include <vector>

#include "scandesk/Common/CComFile.h"
#include "scandesk/Common/ComErrors.h"
#include "scandesk/codecs/CTIFFTag.h"

namespace tiff_tag_internal {

inline constexpr unsigned long kErrFieldType = ComError_Code(-3508);

// Writes an entry's value field: inline values padded to 4 bytes, or the data-area offset with
// the values placed there (relative to `base`). `write` puts the values at the file position.
template <typename WriteFn>
inline void WriteField(CComFile& file, uint32_t base, uint32_t size, uint32_t& nextFree, WriteFn write) {
    if (size > 4) {
        uint32_t offset = nextFree;
        file.WriteLongs(&offset, 1, 1);
        const int32_t after = file.GetPosition();
        file.SetPosition(static_cast<int32_t>(base + nextFree), 1);
        write();
        nextFree += size;
        file.SetPosition(after, 1);
    } else {
        write();
        static const uint8_t zeros[4] = {0, 0, 0, 0};
        if (size < 4) {
            file.Write(zeros, 4 - size);
        }
    }
}

inline void WriteLongsOrShorts(CComFile& file, const std::vector<uint32_t>& values, uint16_t type) {
    for (uint32_t value : values) {
        if (type == kTiffShort) {
            uint16_t low = static_cast<uint16_t>(value);
            file.WriteShorts(&low, 1, 1);
        } else {
            file.WriteLongs(&value, 1, 1);
        }
    }
}

inline void DumpBreak(uint32_t i) {
    if (i % 5 == 0) {
        std::printf("\n");
    }
}

} // namespace tiff_tag_internal
