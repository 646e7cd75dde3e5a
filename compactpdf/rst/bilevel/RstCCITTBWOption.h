#pragma once

#include "compactpdf/rst/framework/RstCodingOption.h"

/// Framing flags shared by the three CCITT code options (ITU-T T.4 MH and MR, ITU-T T.6 MMR).
///
/// The options only choose among the framings that T.4, T.6, TIFF (compressions 2, 3 and 4) and PDF's
/// CCITT filter know; the code words themselves are always the standard's.
class RstCCITTBWOption : public RstCodingOption {
public:
    /// Parameter order: end_of_data, uncompressed_mode, byte_align.
    RstCCITTBWOption(bool end_of_data, bool uncompressed_mode, bool byte_align)
        : end_of_data(end_of_data), uncompressed_mode(uncompressed_mode), byte_align(byte_align) {}
    RstCCITTBWOption(const RstCCITTBWOption&) = default;
    RstCCITTBWOption& operator=(const RstCCITTBWOption&) = default;
    ~RstCCITTBWOption() override = default;

    /// The end-of-data marker (RTC of T.4, EOFB of T.6) follows the last line.
    bool end_of_data;
    /// Uncompressed mode is allowed; carried along but never acted on by a coder.
    bool uncompressed_mode;
    /// Fill bits: EOLs end on a byte boundary, or (without EOLs) every line starts on one.
    bool byte_align;
};
