#pragma once

#include "compactpdf/rst/framework/RstProcess.h"

#include <cstdint>
#include <memory>

class RstColorType;

/// The lightness-and-chroma test of a Lab colour page (ITU-T T.42 coding, a* = 0 at code 128, b* = 0 at
/// code 96): one 8-bit L* sample per pixel, the inside value for dark, nearly neutral pixels
/// (L < limit and (b - 96)^2 + (a - 128)^2 < radius^2), the outside value elsewhere.
class RstConvertBits24To8 : public RstProcess {
public:
    /// The node or null after a report under "RstConvertBits24To8::create()": -2 for a null source, -3
    /// unless the source is raw, 8 bits, 3 samples, unsigned, of a Lab colour type, without colour map.
    /// Takes ownership of source.
    static RstRoot* create(RstRoot* source, uint32_t lightnessLimit, uint32_t chromaRadius, uint8_t outside,
                           uint8_t inside);

    void header(RstHeader& out) override;
    bool initiate() override;
    int read(uint8_t* line) override;
    int skip(int n) override { return source()->skip(n); }
    void reset() override { source()->reset(); }
    int line_bytes() override { return m_width; }

private:
    RstConvertBits24To8(RstRead* source, uint32_t lightnessLimit, uint32_t chromaRadius, uint8_t outside,
                        uint8_t inside);

    uint8_t m_limit;
    uint32_t m_squaredRadius;
    uint8_t m_outside;
    uint8_t m_inside;
    int m_width;
    int m_sourceLineBytes = 0;
    std::unique_ptr<uint8_t[]> m_line;
};

/// 32-bit label samples to 1 bit: set where the label is greater than the threshold; the output carries
/// the given colour type.
class RstConvertBits32To1Threshold : public RstProcess {
public:
    /// The node or null after a report under "RstConvertBits32To1Threshold::create()": -2 for a null
    /// source, -3 unless raw, 32 bits, 1 sample, unsigned, without colour map. Takes ownership of source.
    static RstRoot* create(RstRoot* source, uint32_t threshold, const RstColorType* colorType);

    void header(RstHeader& out) override;
    bool initiate() override;
    int read(uint8_t* line) override;
    int skip(int n) override { return source()->skip(n); }
    void reset() override { source()->reset(); }
    int line_bytes() override { return (m_width + 7) / 8; }

private:
    RstConvertBits32To1Threshold(RstRead* source, uint32_t threshold, const RstColorType* colorType);

    uint32_t m_threshold;
    const RstColorType* m_colorType;
    int m_width;
    int m_sourceLineBytes = 0;
    std::unique_ptr<uint8_t[]> m_line;
};

/// 32-bit label value runs (coding 16) to 1-bit run lines: the runs whose label is greater than the
/// threshold, in source order; runs that abut are joined, so the line always fits.
class RstConvertBits32To1ThresholdRLE : public RstProcess {
public:
    /// The node or null after a report under "RstConvertBits32To1ThresholdRLE::create()": -2 for a null
    /// source, -3 unless value runs (coding 16) of 32 bits, 1 sample, unsigned, without colour map.
    static RstRoot* create(RstRoot* source, uint32_t threshold, const RstColorType* colorType);

    void header(RstHeader& out) override;
    bool initiate() override;
    /// One run line; 0 at the end or for a malformed value run (reported -3).
    int read(uint8_t* line) override;
    int skip(int n) override { return source()->skip(n); }
    void reset() override { source()->reset(); }
    int line_bytes() override { return ((m_width + 1) / 2) * 8 + 8; }

private:
    RstConvertBits32To1ThresholdRLE(RstRead* source, uint32_t threshold, const RstColorType* colorType);

    uint32_t m_threshold;
    const RstColorType* m_colorType;
    int m_width;
    int m_sourceLineBytes = 0;
    std::unique_ptr<uint8_t[]> m_line;
};
