#pragma once

/// The raster toolkit's version text, "3.6.3.0"; the PDF writer puts it after "RST" in the creator entry.
const char* rst_version_string();
