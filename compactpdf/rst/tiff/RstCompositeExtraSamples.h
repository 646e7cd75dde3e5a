#pragma once

#include "compactpdf/rst/framework/RstReadDecorator.h"

#include <cstdint>
#include <vector>

/// Takes the extra samples (TIFF 6.0 section 18, ExtraSamples) off the pixels of an 8-bit grey or RGB page:
/// each pixel of colour + extra samples becomes its colour samples alone. When the first extra sample is
/// alpha the colour is composited on white, as a page is printed on paper: associated (pre-multiplied)
/// alpha a gives c + (255 - a), unassociated alpha gives (c x a + 255 x (255 - a)) / 255 rounded. Extra
/// samples of unspecified meaning are dropped. Grey written white-is-zero (PhotometricInterpretation 0) is
/// delivered as black-is-zero grey: its white is 0 as stored, so each sample v is reversed before it is
/// laid over white (255 - v; a - v for associated alpha, which weighted the stored value), and the page
/// comes out as the grey it shows, never as its negative.
class RstCompositeExtraSamples : public RstReadDecorator {
public:
    /// What the first extra sample holds (the ExtraSamples values).
    enum class Alpha : uint16_t { Unspecified = 0, Associated = 1, Unassociated = 2 };
    /// How the colour samples are stored.
    enum class Colour { AsShown, WhiteIsZeroGrey };

    /// The node over source, whose pixels are colourSamples (1 or 3) followed by extra samples, 8 bits each;
    /// null after a report under "RstCompositeExtraSamples::create()": -2 no source, -203 another depth or
    /// no sample beyond the colour ones, or white-is-zero grey of more than one colour sample.
    static RstCompositeExtraSamples* create(RstRead* source, int colourSamples, Alpha alpha,
                                            Colour colour = Colour::AsShown);

    /// The source's header with colourSamples samples, black-is-zero grey for white-is-zero grey.
    void header(RstHeader& out) override;
    int read(uint8_t* line) override;
    /// Lines are read and converted one by one so that skipping and reading agree.
    int skip(int n) override { return RstRead::skip(n); }
    int line_bytes() override { return m_lineBytes; }
    /// Makes the buffer of one source line; false after reporting -1.
    bool initiate() override;

private:
    RstCompositeExtraSamples(RstRead* source, int width, int colourSamples, int sourceSamples, Alpha alpha,
                             Colour colour);

    int m_width;
    int m_colourSamples;
    int m_sourceSamples;
    Alpha m_alpha;
    Colour m_colour;
    int m_lineBytes;
    std::vector<uint8_t> m_sourceLine;
};
