#pragma once

#include "compactpdf/rst/bilevel/RstCCITTRunCodes_internal.h"
#include "compactpdf/rst/bilevel/RstChangingElements.h"
#include "compactpdf/rst/framework/RstCountedHandle.h"
#include "compactpdf/rst/framework/RstHuffmanTable.h"
#include "compactpdf/rst/framework/RstRLELine.h"

#include <cstdint>

/// Two-dimensional coding of a run line against a reference line (ITU-T T.4 4.2.1.3 and T.6 2.2): pass,
/// vertical and horizontal modes chosen from the changing elements a1, a2 of the coding line and b1, b2
/// of the reference line.
///
/// Both lines are walked with forward-only cursors, so a line costs time in proportion to its changing
/// elements, not its pixels.
class RstEncodeCCITT2DLine {
public:
    /// Takes shares of the three code tables; reports -1 "RstEncodeCCITT2DLine::RstEncodeCCITT2DLine()"
    /// when the mode table is missing.
    explicit RstEncodeCCITT2DLine(int32_t width);

    /// Writes the code of the coding line (count runs) against the reference line (refCount runs); both
    /// lists maximal, ascending and inside the line. False when a byte did not fit.
    bool encode(RstCCITTBitBuffer& out, const RstRLERun* runs, int32_t count, const RstRLERun* refRuns,
                int32_t refCount) const;

    /// Whether every table and the room for the changing elements were there at construction.
    bool ready() const {
        return mode_table.get() != nullptr && white_table.get() != nullptr && black_table.get() != nullptr &&
               m_coding.elements() != nullptr && m_reference.elements() != nullptr;
    }

    int32_t pass_entry = 0;       ///< entry number of the pass code (symbol 5)
    int32_t horizontal_entry = 0; ///< entry number of the horizontal code (symbol 4)
    int32_t width;
    RstCountedHandle<RstHuffmanTable> black_table;
    RstCountedHandle<RstHuffmanTable> white_table;
    RstCountedHandle<RstHuffmanTable> mode_table;
    int32_t black_2560 = 0;
    int32_t white_2560 = 0;

private:
    RstCCITTRunCodes m_runCodes[2]{}; // [0] white, [1] black
    uint16_t m_modeCode[9]{};         // by entry: VL3 .. VR3, then horizontal and pass as loaded
    uint8_t m_modeLength[9]{};
    uint16_t m_passCode = 0;
    uint8_t m_passLength = 0;
    uint16_t m_horizontalCode = 0;
    uint8_t m_horizontalLength = 0;
    // The changing elements of the two lines of the current encode (scratch).
    mutable RstChangingElements m_coding;
    mutable RstChangingElements m_reference;
};
