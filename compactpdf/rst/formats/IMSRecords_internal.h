#pragma once
// What the canvas and thumbnail readers of page-record streams share.

#include "compactpdf/rst/formats/RstIMSHeader.h"
#include "compactpdf/rst/framework/InputStorage.h"

#include <cstdint>

namespace ims_internal {

/// Objects wider or taller than these are refused: a record of a few bytes may declare any size, and a
/// reader (a constant mask, a raw line) allocates by the width.
constexpr int32_t kMaxObjectWidth = 1 << 20;
constexpr int32_t kMaxObjectHeight = 1 << 24;

/// True for the data codings a mask may have: uncoded (1 to 3), MH (16) or MMR (17).
inline bool mask_coding(uint32_t dataCoding) {
    return dataCoding == 1 || dataCoding == 2 || dataCoding == 3 || dataCoding == 16 || dataCoding == 17;
}

/// True for a header of pixels within the limits.
inline bool size_within_limits(const RstHeader& header) {
    return header.width > 0 && header.height > 0 && header.width <= kMaxObjectWidth &&
           header.height <= kMaxObjectHeight;
}

/// True when the record's data range [offset, offset + length) lies inside the data storage.
inline bool data_within(InputStorage* data, const RstIMSRecord& record) {
    return int64_t{record.data_offset()} + record.data_length() <= data->size();
}

/// Bytes of one stored raw row: word 7, or the header's line bytes when that is 0.
inline uint32_t row_pitch(const RstIMSRecord& record, const RstHeader& header) {
    return record.row_bytes() != 0 ? record.row_bytes() : static_cast<uint32_t>(header.raw_line_bytes());
}

/// True when every raw row lies inside the record's data: a stored row holds the delivered line, and the
/// last row ends within the data length. No reader is made for rows the data cannot hold.
inline bool raw_rows_within(const RstIMSRecord& record, const RstHeader& header) {
    const int64_t line = header.raw_line_bytes();
    const int64_t pitch = row_pitch(record, header);
    return header.width > 0 && header.height > 0 && line > 0 && pitch >= line &&
           pitch * (header.height - 1) + line <= int64_t{record.data_length()};
}

} // namespace ims_internal
