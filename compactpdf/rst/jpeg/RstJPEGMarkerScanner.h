#pragma once

#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/jpeg/RstJPEGMarker.h"

/// Finds the markers of a JPEG stream. Every marker found by scanning sets the status 13 (a recoverable
/// mark), whether bytes were passed over before it or not; the end of the data sets -11.
class RstJPEGMarkerScanner : public RstJPEGMarker {
public:
    RstJPEGMarkerScanner() : RstJPEGMarker(0) {}

    /// The marker that must stand at the current position (no fill byte before it): 0xFFC0 to 0xFFFE,
    /// status unchanged; anything else answers 0 with status -13; the end of the data 0 with status -11.
    int first_marker(InputStorage* storage);
    /// A pending marker, else the next marker code after any bytes, fill bytes, stuffed zeros and codes
    /// 0xFF01 to 0xFFBF; status 13. The end of the data answers 0 with status -11.
    int next_marker(InputStorage* storage);

    int pending = 0;
    int current = 0;
    int status = 1;
};
