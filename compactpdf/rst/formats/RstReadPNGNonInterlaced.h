#pragma once

#include "compactpdf/rst/formats/RstReadPNG.h"

/// Reads a non-interlaced PNG image row by row.
class RstReadPNGNonInterlaced : public RstReadPNG {
public:
    /// Null storage or header reports -2 under "RstReadPNGNonInterlaced::create()".
    static RstReadPNGNonInterlaced* create(InputStorage* storage, const RstReadPNGHeader* header);

    /// The next row. A row libpng cannot decode, and every row after it, is delivered white (index 0 for a
    /// palette image) with the recoverable status 4 under "RstReadPNGNonInterlaced::read()": no line holds
    /// what was never decoded.
    int read(uint8_t* line) override;
    /// Back to the first row: libpng's state is made again and reads from the start of the file.
    void reset() override;

private:
    using RstReadPNG::RstReadPNG;
    void fill_undecoded(uint8_t* line);
};
