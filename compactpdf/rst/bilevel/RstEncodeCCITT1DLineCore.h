#pragma once

#include "compactpdf/rst/bilevel/RstCCITTRunCodes_internal.h"
#include "compactpdf/rst/framework/RstCountedHandle.h"
#include "compactpdf/rst/framework/RstHuffmanTable.h"
#include "compactpdf/rst/framework/RstRLELine.h"

#include <cstdint>

/// One-dimensional coding of a run line (ITU-T T.4 4.1, modified Huffman): alternating white and black
/// runs from the first pixel, a white run of 0 when the line starts black, and no final white run when it
/// ends black. Subclasses choose the line-start EOL of their coding.
class RstEncodeCCITT1DLineCore {
public:
    /// Takes shares of the white and black code tables.
    explicit RstEncodeCCITT1DLineCore(int32_t width);
    virtual ~RstEncodeCCITT1DLineCore() = default;

    /// Writes the EOL that starts a line; false when a byte did not fit.
    virtual bool put_eol(RstCCITTBitBuffer& out) const = 0;

    /// Writes the code of count maximal, ascending runs inside the line; false when a byte did not fit.
    bool encode(RstCCITTBitBuffer& out, const RstRLERun* runs, int32_t count) const;

    /// Writes a run of r pixels of one colour (white when black is false).
    bool put_run(RstCCITTBitBuffer& out, int32_t r, bool black) const {
        return (black ? m_black : m_white).put_run(out, r);
    }

    /// Whether both tables were there at construction.
    bool ready() const { return white_table.get() != nullptr && black_table.get() != nullptr; }

    int32_t width;
    RstCountedHandle<RstHuffmanTable> white_table;
    int32_t white_2560 = 0; ///< entry number of the white 2560 make-up code
    RstCountedHandle<RstHuffmanTable> black_table;
    int32_t black_2560 = 0; ///< entry number of the black 2560 make-up code

private:
    RstCCITTRunCodes m_white{};
    RstCCITTRunCodes m_black{};
};

/// The MH flavour: a line starts with EOL (000000000001).
class RstEncodeCCITT1DLineCoreMH : public RstEncodeCCITT1DLineCore {
public:
    using RstEncodeCCITT1DLineCore::RstEncodeCCITT1DLineCore;
    bool put_eol(RstCCITTBitBuffer& out) const override;
};

/// The MR flavour: a one-dimensional line starts with EOL and the tag bit 1 (T.4 4.2.2).
class RstEncodeCCITT1DLineCoreMR : public RstEncodeCCITT1DLineCore {
public:
    using RstEncodeCCITT1DLineCore::RstEncodeCCITT1DLineCore;
    bool put_eol(RstCCITTBitBuffer& out) const override;
};
