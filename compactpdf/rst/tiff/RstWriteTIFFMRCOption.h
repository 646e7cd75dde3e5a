#pragma once

#include "compactpdf/rst/framework/RstCountedHandle.h"
#include "compactpdf/rst/framework/RstCodingOption.h"
#include "compactpdf/rst/tiff/RstWriteTIFFOption.h"

#include <cstdint>

/// The option of a TIFF-FX mixed-raster-content page: the header part is the page's primary directory,
/// which holds the bilevel mask (NewSubfileType 18, ImageLayer [2, 1]), and coding_option_handle the
/// mask's coding. The layer mode, the two divisors and the two layer coding options steer the layer
/// images: layer mode 0 makes three layers, 1 mask and foreground, 2 mask and background.
class RstWriteTIFFMRCOption : public RstWriteTIFFOption {
public:
    /// Layer mode 1, 200 x 200 dpi, one strip, no coding options, divisors 1: the option of a writer given
    /// none.
    RstWriteTIFFMRCOption();
    /// The page option of (xDpi, yDpi, the mask option's kind or 0, rowsPerStrip, maskOption), then the
    /// layer settings. Each layer option must be absent or of kind 4 (JPEG) or 0, each divisor 1, 2, 4 or
    /// 8; otherwise -2 "RstWriteTIFFMRCOption::RstWriteTIFFMRCOption()" is reported and the option does not
    /// become an MRC page (NewSubfileType and ImageLayer stay as they were).
    RstWriteTIFFMRCOption(int32_t layerMode, double xDpi, double yDpi, uint32_t rowsPerStrip,
                          const RstCodingOption* maskOption, const RstCodingOption* backgroundOption,
                          const RstCodingOption* foregroundOption, uint32_t backgroundDivisor,
                          uint32_t foregroundDivisor);
    /// The header attributes of another option, no coding option, divisors 1, layer mode 1, no layer
    /// options.
    explicit RstWriteTIFFMRCOption(const RstWriteTIFFOption& other);
    RstWriteTIFFMRCOption(const RstWriteTIFFMRCOption& other) = default;
    ~RstWriteTIFFMRCOption() override = default;

    uint32_t background_divisor = 1;
    uint32_t foreground_divisor = 1;
    int32_t layer_mode = 1;
    RstCountedHandle<RstCodingOption> foreground_option;
    RstCountedHandle<RstCodingOption> background_option;

private:
    void make_mrc_page(const char* text);
};

/// The option of one layer image of an MRC page: NewSubfileType 16 and a two-value ImageLayer whose
/// layer and order the MRC writer sets.
class RstWriteTIFFMRCChildOption : public RstWriteTIFFOption {
public:
    /// The option of (xDpi, yDpi, codingOption's kind or 0, one strip, codingOption).
    RstWriteTIFFMRCChildOption(double xDpi, double yDpi, const RstCodingOption* codingOption);
    RstWriteTIFFMRCChildOption(const RstWriteTIFFMRCChildOption& other) = default;
    ~RstWriteTIFFMRCChildOption() override = default;
};
