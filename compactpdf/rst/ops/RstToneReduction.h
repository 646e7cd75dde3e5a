#pragma once

#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstProcess.h"

#include <cstdint>
#include <memory>
#include <vector>

/// 8-bit one-channel samples to 1 bit: a bit is set where the sample is greater than the threshold (a
/// sample equal to it gives 0). Bits after the last sample of a line are 0.
class RstConvertBits8To1Threshold : public RstProcess {
public:
    /// The node, source itself when it already has 1 bit per sample, or null after a report under
    /// "RstConvertBits8To1Threshold::create()": -2 for a null source or a threshold above 254, -3 unless
    /// source is raw, 8 bits, 1 sample, unsigned, without colour map. Takes ownership of source.
    static RstRoot* create(RstRoot* source, uint32_t threshold);

    void header(RstHeader& out) override;
    bool initiate() override;
    int read(uint8_t* line) override;
    void reset() override { source()->reset(); }
    int skip(int n) override { return source()->skip(n); }
    int line_bytes() override { return m_outputBytes; }

private:
    RstConvertBits8To1Threshold(RstRead* source, uint8_t threshold);

    uint8_t m_threshold;
    int m_width;
    int m_outputBytes;
    int m_sourceLineBytes = 0;
    std::unique_ptr<uint8_t[]> m_sourceLine;
};

/// 8-bit one-channel samples to two values at 8 bits: high where the sample is greater than the
/// threshold, low elsewhere.
class RstReduceTone256To2Threshold : public RstProcess {
public:
    /// The node or null after a report under "RstReduceTone256To2Threshold::create()": -2 for a null
    /// source, -3 unless source is raw, 8 bits, 1 sample, without colour map. Takes ownership of source.
    static RstRoot* create(RstRoot* source, uint8_t threshold, uint8_t low, uint8_t high);

    void header(RstHeader& out) override { out = RstHeader(source()); }
    int read(uint8_t* line) override;
    void reset() override { source()->reset(); }
    int skip(int n) override { return source()->skip(n); }
    int line_bytes() override { return m_lineBytes; }

private:
    RstReduceTone256To2Threshold(RstRead* source, uint8_t threshold, uint8_t low, uint8_t high);

    uint8_t m_table[256];
    int m_samples;
    int m_lineBytes;
};

/// Floyd-Steinberg error diffusion of an 8-bit one-channel image to 1 bit, every line left to right. A
/// pixel is set when sample + carried error reaches 128 (and then 255 is taken off the error); the error is
/// passed on in sixteenths: 7 to the right, 3 below left, 5 below, and the rest below right, each share
/// rounded to the nearest integer with halves away from zero, so that the whole error moves on.
class RstConvertBits8To1EDType1 : public RstProcess {
public:
    /// The node, source itself when it already has 1 bit per sample, or null after a report under
    /// "RstConvertBits8To1EDType1::create()": -2 for a null source, -3 unless source is raw, 8 bits,
    /// 1 sample, without colour map. Takes ownership of source.
    static RstRoot* create(RstRoot* source);

    void header(RstHeader& out) override;
    bool initiate() override;
    int read(uint8_t* line) override;
    /// Reads and diffuses the skipped lines.
    int skip(int n) override;
    void reset() override;
    int line_bytes() override { return (m_width + 7) / 8; }

private:
    explicit RstConvertBits8To1EDType1(RstRead* source);

    int m_lineCounter = 0;
    int m_width;
    int m_height;
    int m_sourceLineBytes = 0;
    std::unique_ptr<uint8_t[]> m_sourceLine;
    std::vector<int32_t> m_current; // entry k stands for column k - 1
    std::vector<int32_t> m_next;
    std::vector<uint8_t> m_scratch;
};

/// The strategy that turns an 8-bit node into a 1-bit node.
class RstBinarize {
public:
    class BinarizeCommand {
    public:
        virtual ~BinarizeCommand() = default;
        /// The 1-bit node over source (which it takes), or null after a report.
        virtual RstRoot* binarize(RstRoot* source) const = 0;
        /// A new command of the same kind, owned by the caller.
        virtual BinarizeCommand* clone() const = 0;
    };
    /// Floyd-Steinberg error diffusion (RstConvertBits8To1EDType1).
    class EDFloyd : public BinarizeCommand {
    public:
        RstRoot* binarize(RstRoot* source) const override;
        BinarizeCommand* clone() const override;
    };
};

/// Two-level reduction with a threshold found from the histogram of the whole source: the darkest peak
/// among levels 0..40 of the 3-level smoothed histogram, then the first valley after it whose count is
/// below 1 % of the pixels and 20 % of the peak (40 when none). Values up to the threshold become 0, the
/// others 255.
class RstReduceTone256To2ThresholdByHist {
public:
    /// The node or null after a report under "RstReduceTone256To2ThresholdByHist::create()": -2 for a null
    /// source, -3 unless source is raw, 8 bits, 1 sample, unsigned, without colour map. Takes ownership.
    static RstRoot* create(RstRoot* source);
    /// The threshold the node uses for a histogram of width x height pixels.
    static uint32_t threshold_of(const std::vector<uint32_t>& counts, uint64_t pixels);
};
