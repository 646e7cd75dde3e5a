#pragma once

#include "compactpdf/rst/formats/RstBMPHeader.h"

class InputStorage;
class RstRead;

/// Reads a bare device-independent bitmap (info header, colour table, pixels).
///
/// What the chain delivers: 1-bit images whose table is exactly black and white (in either order) as 1-bit
/// grey or reversed grey without a map; other 1-bit, 4-bit and 8-bit images as 8-bit indices with the
/// colour map (RGB); 16-, 24- and 32-bit images as 8-bit RGB.
class RstReadDIB {
public:
    /// Parses an info header at the storage's position; null after a report of the failing check (-2 for a
    /// null or bad storage, -1 when it cannot be allocated) under "RstReadDIB::private_header()".
    static RstReadDIBHeader* private_header(InputStorage* storage);

    /// The whole reader chain; with a null header the DIB probe runs first (its failure: -12 under
    /// "RstReadDIB::create()"). With bottomUp a bottom-up image comes top line first; a top-down one always
    /// does.
    static RstRead* create(InputStorage* storage, const RstBMPHeader* header, bool bottomUp);

    /// Reports the header's status under text as the probes do and answers the header when it is
    /// accepted (status above 0); releases it and answers null otherwise.
    static RstReadDIBHeader* accept(RstReadDIBHeader* header, const char* text);
};
