#pragma once

#include "compactpdf/rst/framework/RstReadRaw.h"

#include <cstdint>

/// A raw reader of 16-bit single-sample lines stored in a given byte order; it delivers each sample in the
/// machine's order. line_bytes() is 2 x width.
class RstReadRawDepth16 : public RstReadRaw {
public:
    /// byteOrder is the DataInput value: 1 little-endian, any other value big-endian. Null storage or
    /// pitch 0 reports -2 under "RstReadCode::create()".
    static RstReadRawDepth16* create(InputStorage* storage, const RstHeader& header, uint32_t pitch,
                                     int byteOrder, bool bottomUp, bool bitReverse);

protected:
    /// Reads the width samples and puts each into the machine's order; answers 2 x the whole samples read.
    int32_t read_line(uint8_t* line) override;

private:
    RstReadRawDepth16(InputStorage* storage, const RstHeader& header, uint32_t pitch, int byteOrder,
                      bool bottomUp, bool bitReverse);

    int m_byteOrder;
};
