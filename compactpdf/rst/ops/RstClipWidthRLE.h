#pragma once

#include "compactpdf/rst/framework/RstProcess.h"

#include <cstdint>
#include <memory>

/// Column crop of run lines, without expanding them to pixels: keeps columns x0..x1 and shifts them to 0.
class RstClipWidthRLECommon : public RstProcess {
public:
    void header(RstHeader& out) override;
    /// Clamps x1 into the line and allocates the line buffer (-1 "RstClipWidthRLECommon::initiate()").
    bool initiate() override;
    int skip(int n) override { return n <= 0 ? 0 : source()->skip(n); }
    void reset() override { source()->reset(); }
    int line_bytes() override { return m_outputLineBytes; }

protected:
    RstClipWidthRLECommon(RstRead* source, uint32_t x, uint32_t width);
    /// The largest output line of the cropped width.
    virtual int max_line_bytes() const = 0;

    uint32_t m_x0;
    uint32_t m_x1;
    int32_t m_sourceWidth;
    int m_sourceLineBytes = 0;
    int m_outputLineBytes = 0;
    std::unique_ptr<uint8_t[]> m_line;
};

/// Column crop of 1-bit run lines (coding 15).
class RstClipWidthRLE : public RstClipWidthRLECommon {
public:
    /// The crop, the source itself for x = 0 and a width reaching the source's, or null after a report
    /// under "RstClipWidthRLE::create()": -2 for a null source, width 0 or x beyond the source, -3 unless
    /// the source is 1-bit 1-sample run lines. Takes ownership of source.
    static RstRoot* create(RstRoot* source, uint32_t x, uint32_t width);

    /// One cropped line; 0 at the end or for a malformed source line (reported -3 "RstClipWidthRLE::read()").
    int read(uint8_t* line) override;

private:
    using RstClipWidthRLECommon::RstClipWidthRLECommon;
    int max_line_bytes() const override;
};

/// Column crop of value-run lines (coding 16) of T samples.
template <class T> class RstClipWidthRLEN : public RstClipWidthRLECommon {
public:
    /// As RstClipWidthRLE::create under "RstClipWidthRLEN::create()"; the source must be one-sample
    /// value runs of sizeof(T) x 8 bits.
    static RstRoot* create(RstRoot* source, uint32_t x, uint32_t width);

    int read(uint8_t* line) override;

private:
    using RstClipWidthRLECommon::RstClipWidthRLECommon;
    int max_line_bytes() const override;
};

/// The value-run crop chosen by the source's depth (8, 16 or 32 bits), under "RstClipWidthRLEN::create()".
RstRoot* rst_clip_width_value_runs(RstRoot* source, uint32_t x, uint32_t width);
