#pragma once
// What the canvas and thumbnail readers of page-record streams share.

#include "compactpdf/rst/formats/RstIMSHeader.h"
#include "compactpdf/rst/framework/InputStorage.h"

#include <cstdint>

namespace ims_internal {

/// True when the record's data range [offset, offset + length) lies inside the data storage.
inline bool data_within(InputStorage* data, const RstIMSRecord& record) {
    return int64_t{record.data_offset()} + record.data_length() <= data->size();
}

/// Bytes of one stored raw row: word 7, or the header's line bytes when that is 0.
inline uint32_t row_pitch(const RstIMSRecord& record, const RstHeader& header) {
    return record.row_bytes() != 0 ? record.row_bytes() : static_cast<uint32_t>(header.raw_line_bytes());
}

} // namespace ims_internal
