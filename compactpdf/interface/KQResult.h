#pragma once
// The result codes of the exports for the raster library's statuses.

#include <cstdint>

namespace kqresult {

/// The result code of a raster status; logs "RST Error: " and the status text when not 0.
int32_t rst_status_to_result(int32_t status);

} // namespace kqresult
