#pragma once

#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/jpeg/RstJPEGMarker.h"

/// DRI: Lr and Ri.
bool rst_read_jpeg_restart_interval(InputStorage* storage, RstJPEGMarkerRestartInterval& record);
