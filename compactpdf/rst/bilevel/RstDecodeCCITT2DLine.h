#pragma once

#include "compactpdf/rst/bilevel/RstBitsGettableCodeBuffer.h"
#include "compactpdf/rst/bilevel/RstCCITTLineResult.h"
#include "compactpdf/rst/bilevel/RstChangingElements.h"
#include "compactpdf/rst/bilevel/RstDecodeCCITTTableState.h"
#include "compactpdf/rst/framework/RstRLELine.h"

#include <cstdint>

/// Decoder of two-dimensional lines (ITU-T T.4 4.2.1.3, T.6 2.2): pass, horizontal and vertical modes
/// coded against the changing elements of the line above.
class RstDecodeCCITT2DLine {
public:
    /// A decoder of lines of width pixels; ok() is false when a decoding table could not be had.
    explicit RstDecodeCCITT2DLine(int32_t width);

    bool ok() const { return m_mode.ok() && m_white.ok() && m_black.ok(); }

    /// Decodes one line from the current bit into dest (room for (width + 1) / 2 runs and the end pair;
    /// dest.length gets the bytes written), reference being the line above. Answers {1, 0} for a complete
    /// line; {-4, a0} for a bad code or a changing element past the line or before the coding position;
    /// {-201, a0} for seven zero bits (an EOL or EOFB) where a mode was expected, or twelve zero bits
    /// where a run was; {-11, a0} when the code ended. The runs before a failure are kept.
    RstCCITTLineResult decode_line(RstBitsGettableCodeBuffer& in, RstRLELine& dest,
                                   const RstChangingElements& reference) {
        return kernel == Kernel::Bmi2 ? decode_line_bmi2(in, dest, reference)
                                      : decode_line_baseline(in, dest, reference);
    }

    /// Builds of the decoding loop: for any x86-64, and with the BMI2 shifts. Both decode alike.
    enum class Kernel { Baseline, Bmi2 };
    /// The build decode_line runs: at construction the fastest one the processor has.
    Kernel kernel;

    int32_t width;
    uint32_t last_code = 0;   ///< window at which the last line failed
    uint32_t last_length = 0; ///< width of that window
    bool eol_read = false;    ///< that failing lookup was an EOL and consumed it

private:
    RstCCITTLineResult decode_line_baseline(RstBitsGettableCodeBuffer& in, RstRLELine& dest,
                                            const RstChangingElements& reference);
    RstCCITTLineResult decode_line_bmi2(RstBitsGettableCodeBuffer& in, RstRLELine& dest,
                                        const RstChangingElements& reference);
    /// The loop of both builds.
    RstCCITTLineResult decode(RstBitsGettableCodeBuffer& in, RstRLELine& dest,
                              const RstChangingElements& reference);

    RstDecodeCCITTTableState m_mode;
    RstDecodeCCITTTableState m_black;
    RstDecodeCCITTTableState m_white;
};
