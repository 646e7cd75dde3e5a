#pragma once

#include "compactpdf/rst/formats/RstBMPHeader.h"

class InputStorage;
class RstRead;

/// Reads a Windows bitmap file: the 14-byte file header, then a device-independent bitmap (RstReadDIB).
class RstReadBMP {
public:
    /// Parses the headers at the storage's position. Null without a report when the file does not start
    /// with "BM"; null after a report of the failing check's status under "RstReadBMP" otherwise.
    static RstReadBMPHeader* private_header(InputStorage* storage);

    /// The whole reader chain; with a null header the probe runs first (its failure: -12 under
    /// "RstReadBMP::create()").
    static RstRead* create(InputStorage* storage, const RstBMPHeader* header, bool bottomUp);
};
