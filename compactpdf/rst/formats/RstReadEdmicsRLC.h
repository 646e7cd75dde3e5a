#pragma once

#include "compactpdf/rst/formats/RstEdmicsRLCHeader.h"

class InputStorage;
class RstRead;

/// Reads an EDMICS RLC file as packed 1-bit lines (1 is black).
class RstReadEdmicsRLC {
public:
    /// Parses the header at the storage's position (see RstEdmicsRLCHeader). Null without a report when the
    /// file is not RLC; null after a report of the failing status under "RstReadEdmicsRLC" otherwise.
    static RstReadEdmicsRLCHeader* private_header(InputStorage* storage);

    /// The run-length reader and the packing of its runs; with a null header the probe runs first (its
    /// failure: -12 under "RstReadEdmicsRLC::create()", as is a null or bad storage -2).
    static RstRead* create(InputStorage* storage, const RstEdmicsRLCHeader* header);
};

/// The coded lines of an RLC file decoded to run lines (coding 15).
class RstReadEdmicsRLCAndConvertToRLE {
public:
    /// Reads the line data from the storage's position (the end of the header). A null or bad storage or
    /// a null header reports -2 under "RstReadEdmicsRLCAndConvertToRLE::create()".
    static RstRead* create(InputStorage* storage, const RstEdmicsRLCHeader* header);
};
