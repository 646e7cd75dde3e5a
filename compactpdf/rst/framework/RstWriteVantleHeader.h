#pragma once

#include "compactpdf/rst/framework/RstCountedHandle.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstWriteVantleHeaderBase.h"
#include "compactpdf/rst/framework/VantleStage.h"

#include <cstdint>

/// The start record of an encoder stage of the JBIG kind (VantleCodingHeader), made from the image header
/// of the lines the stage will take and a value the writer passes on (the T.43 resolution, 0 for T.85).
/// The record's colour map points into this object, which therefore is neither copied nor moved.
class RstWriteVantleHeader : public RstWriteVantleHeaderBase {
public:
    /// Fills the record (init). When it cannot be allocated the record is absent after a report of -1
    /// under "RstWriteVantleHeader::init()".
    RstWriteVantleHeader(const RstHeader& header, int32_t value);

    /// The record to hand to the stage's start; null when it could not be made.
    VantleCodingHeader* stage_header() const { return m_record.get(); }

    /// The coding flag word of a header coding: 0 raw 0, 1 0x8000, 2 0x10000, 3 0x100, 4 0x20, 6 0x20000,
    /// 7 0x40000, 9 0x1, 10 0x10, 11 and 12 0x800, 13 0x2000, 14 0x200 for 4 bits per sample else 0x400;
    /// any other -1.
    static int32_t coding_flags(int32_t coding, int32_t bitsPerSample);

private:
    void init();

    RstCountedHandle<VantleCodingHeader> m_record;
    int32_t m_value;
};
