#pragma once

#include "compactpdf/rst/framework/RstCompose.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

/// Lightness-preserving reduction (the MinLightness and MaxLightness methods): each output pixel copies the
/// one source pixel of its block that is darkest (min) or lightest (max), so thin dark or light details
/// survive. Bilevel pages go to the AND or OR scalers by their grey polarity; 8-bit pages are first brought
/// by nearest neighbour to a size at least the target's, then reduced by RstScaleLightness8xNR comparing a
/// grey version of the page.
class RstScaleLightness {
public:
    /// The head of the chain or null after a report; min 1 keeps the darkest pixel, 0 the lightest. -2
    /// "RstScaleLightness::create()" for a null reader or a zero size; -3 for a depth other than 1 and 8.
    /// 8-bit pages need a colour type that converts to grey. Takes ownership of reader.
    static RstRoot* create(RstRoot* reader, int32_t newWidth, int32_t newHeight, int min);
};

/// The reduction node over two sources of the same size: source 0 the image (8 bits, any samples, indices
/// allowed), source 1 its lightness (8-bit grey, one sample). Every output pixel is the first image pixel,
/// in line order and then column order, whose lightness wins by Better (strictly) over its block; each
/// source line is read once, both sources in step.
template <class Better> class RstScaleLightness8xNR : public RstCompose {
public:
    /// -2 "RstScaleLightness8xNR<T>::create()" for other than two sources, a null source or a zero size;
    /// source 0 already of the size: source 1 is released and source 0 answered; -2
    /// "RstScaleLightness8xNR<T>::creat()" when source 0 is smaller than the target; -3 with that text
    /// unless the sources match in size, are raw 8-bit and source 1 is one grey sample without colour map.
    /// Takes ownership of the sources.
    static RstRoot* create(const std::vector<RstRoot*>& sources, uint32_t width, uint32_t height);

    /// Source 0's header with the output size.
    void header(RstHeader& out) override;
    bool initiate() override { return m_ready; }
    int read(uint8_t* line) override;
    void reset() override;
    int line_bytes() override { return static_cast<int>(m_samples * m_outputWidth); }

private:
    RstScaleLightness8xNR(RstRead* image, RstRead* lightness, uint32_t width, uint32_t height);
    RstRead* image() const { return static_cast<RstRead*>(sources()[0]); }
    RstRead* lightness() const { return static_cast<RstRead*>(sources()[1]); }
    bool read_pair();

    std::vector<uint8_t> m_imageLine;
    std::vector<uint8_t> m_lightLine;
    std::vector<uint8_t> m_best;
    std::vector<uint32_t> m_columns;
    uint32_t m_outputWidth;
    uint32_t m_outputHeight;
    uint32_t m_samples;
    uint32_t m_produced = 0;
    int64_t m_position = 0;
    uint32_t m_step;
    bool m_ready = false;
};
