#pragma once

#include "compactpdf/rst/formats/RstEdmicsMMRHeader.h"

class InputStorage;
class RstRead;

/// Reads an EDMICS MMR file as packed 1-bit lines (1 is black).
class RstReadEdmicsMMR {
public:
    /// Parses the 740-byte descriptor at the storage's position (see RstEdmicsMMRHeader). Null without a
    /// report when the file is not EDMICS MMR; null after a report of the failing status under
    /// "RstReadEdmicsMMR" otherwise.
    static RstReadEdmicsMMRHeader* private_header(InputStorage* storage);

    /// The MMR decoder and the packing of its runs; with a null header the probe runs first (its failure:
    /// -12 under "RstReadEdmicsMMR::create()", as is a null or bad storage -2).
    static RstRead* create(InputStorage* storage, const RstEdmicsMMRHeader* header);
};

/// The MMR data of an EDMICS file decoded to run lines (coding 15).
class RstReadEdmicsMMRAndConvertToRLE {
public:
    /// Reads the code from the storage's position, the bit order of every byte reversed. A null or bad
    /// storage or a null header reports -2 under "RstReadEdmicsMMRAndConvertToRLE::create()".
    static RstRead* create(InputStorage* storage, const RstEdmicsMMRHeader* header);
};
