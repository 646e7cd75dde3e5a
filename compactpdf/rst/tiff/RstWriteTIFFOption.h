#pragma once

#include "compactpdf/rst/framework/RstCountedHandle.h"
#include "compactpdf/rst/framework/RstCodingOption.h"
#include "compactpdf/rst/tiff/RstWriteTIFFHeader.h"

#include <cstdint>
#include <string>

/// The option of a TIFF writer: the directory to write, as a header model, with the coding option of its
/// compression (a clone the option owns, shared by copies).
class RstWriteTIFFOption : public RstWriteTIFFHeader {
public:
    /// 200 x 200 dpi, uncompressed, one strip, no coding option.
    RstWriteTIFFOption();
    /// Resolution in dots per inch (stored through RstRational::from_double), the compression of
    /// encodeType (an RstHeader coding: 0, 1, 2, 3, 4, 6, 7 or 10), rows per strip (0: one strip) and a
    /// clone of codingOption. Zero resolutions, an encode type outside that list or a coding option of
    /// another kind report -2 "RstWriteTIFFOption::RstWriteTIFFOption()" and leave the defaults.
    RstWriteTIFFOption(double xDpi, double yDpi, int32_t encodeType, uint32_t rowsPerStrip,
                       const RstCodingOption* codingOption);
    /// The attributes of a header model, no coding option.
    explicit RstWriteTIFFOption(const RstTIFFFXHeader& header);
    RstWriteTIFFOption(const RstWriteTIFFOption& other) = default;
    ~RstWriteTIFFOption() override = default;

    /// Stores a clone of option (or none). Under compression 6 or a JPEG option YCbCrSubSampling is made
    /// two values long, and a JPEG option's sampling word sets it: 0x11101110 (1, 1), 0x12201110 (2, 1),
    /// 0x12201220 (2, 2), 0x14401110 (4, 1).
    void set_coding_option(const RstCodingOption* option);
    /// A resolution of the option in dots per inch, rounded, for the coders that record or use one: the
    /// default (kRstDefaultDpi) for a unit other than inch or centimetre, a zero denominator, or a value
    /// beyond what a 32-bit dpi holds.
    int32_t coder_dpi(const RstRational& resolution) const;

    RstCountedHandle<RstCodingOption> coding_option_handle;
};

/// The checks an option must pass before a writer uses it. Answers true when all pass; otherwise status
/// and text receive the first failure ("RstWriteTIFF::valid_option() - " and the reason).
bool rst_write_tiff_valid_option(RstWriteTIFFOption& option, int32_t& status, std::string& text);
