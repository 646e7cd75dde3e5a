#pragma once

#include "compactpdf/rst/framework/RstProcess.h"
#include "compactpdf/rst/framework/RstRLELine.h"

#include <cstdint>
#include <memory>
#include <vector>

/// How a run-length scaler maps a run when it reduces.
enum class RstRunRule { Or, And, Nearest };

/// Width scaling of 1-bit run lines (coding 15) without unpacking: enlargement maps every run through the
/// scale f = (w x 4096) / W; reduction maps it by the rule (OR never loses a run, AND keeps only columns
/// covered whole, nearest neighbour by centres) and joins runs that come to overlap or touch.
class RstScaleWidthRLE : public RstProcess {
public:
    /// The width scaler, the source itself for w equal to its width, or null after a report under
    /// "RstScaleWidthRLEOR::create()", "...AND..." or "...NN...": -2 for a null source or w = 0, -3 unless
    /// the source is 1-bit 1-sample run lines. A negative w mirrors the lines first. Takes ownership.
    static RstRoot* create(RstRoot* source, int32_t w, RstRunRule rule);

    void header(RstHeader& out) override;
    /// Allocates the input line (-1 "RstScaleWidthRLE::RstScaleWidthRLE()").
    bool initiate() override;
    /// One scaled line; 0 at the end or for a malformed source line (reported -3).
    int read(uint8_t* line) override;
    int skip(int n) override { return n == 0 ? 0 : source()->skip(n); }
    void reset() override { source()->reset(); }
    int line_bytes() override { return m_outputLineBytes; }

protected:
    RstScaleWidthRLE(RstRead* source, uint32_t w, RstRunRule rule);

private:
    RstRunRule m_rule;
    uint32_t m_width;
    int32_t m_sourceWidth;
    uint32_t m_scale;
    int m_outputLineBytes;
    int m_sourceLineBytes = 0;
    std::unique_ptr<uint8_t[]> m_input;
};

/// Height scaling of 1-bit run lines: enlargement repeats rows; reduction keeps the nearest row or merges
/// the covered rows by union (OR) or intersection (AND).
class RstScaleHeightRLE : public RstProcess {
public:
    /// The height scaler, the source itself for h equal to its height, or null after a report under
    /// "RstScaleHeightRLEOR::create()", "...AND..." or "...NN...": -2 for a null source or h = 0, -3 unless
    /// the source is 1-bit 1-sample run lines. Takes ownership of source.
    static RstRoot* create(RstRoot* source, uint32_t h, RstRunRule rule);

    void header(RstHeader& out) override;
    bool initiate() override;
    int read(uint8_t* line) override;
    void reset() override;
    int line_bytes() override { return m_lineBytes; }

protected:
    RstScaleHeightRLE(RstRead* source, uint32_t h, RstRunRule rule);

private:
    /// Reads the next source row into runs (checked); false at the end or for a malformed line.
    bool next_row(std::vector<RstRLERun>& runs);
    void restart_position();

    RstRunRule m_rule;
    uint32_t m_height;
    uint32_t m_consumed = 0;
    uint32_t m_produced = 0;
    uint32_t m_step;
    uint32_t m_position = 0;
    int32_t m_width;
    int m_lineBytes;
    int m_sourceLineBytes = 0;
    std::unique_ptr<uint8_t[]> m_input;
    std::vector<RstRLERun> m_saved;
};

/// The width scaler of one rule; its factory is RstScaleWidthRLE::create with that rule.
template <RstRunRule Rule> class RstScaleWidthRLEOf final : public RstScaleWidthRLE {
public:
    static RstRoot* create(RstRoot* source, int32_t w) { return RstScaleWidthRLE::create(source, w, Rule); }

private:
    friend class RstScaleWidthRLE;
    RstScaleWidthRLEOf(RstRead* source, uint32_t w) : RstScaleWidthRLE(source, w, Rule) {}
};
using RstScaleWidthRLEOR = RstScaleWidthRLEOf<RstRunRule::Or>;
using RstScaleWidthRLEAND = RstScaleWidthRLEOf<RstRunRule::And>;
using RstScaleWidthRLENN = RstScaleWidthRLEOf<RstRunRule::Nearest>;

/// The height scaler of one rule; its factory is RstScaleHeightRLE::create with that rule. Its run buffers
/// report -1 "RstScaleHeightRLEOR::RstScaleHeightRLEOR()" ("...AND...", "...NN...") when they cannot be had.
template <RstRunRule Rule> class RstScaleHeightRLEOf final : public RstScaleHeightRLE {
public:
    static RstRoot* create(RstRoot* source, uint32_t h) { return RstScaleHeightRLE::create(source, h, Rule); }

private:
    friend class RstScaleHeightRLE;
    RstScaleHeightRLEOf(RstRead* source, uint32_t h) : RstScaleHeightRLE(source, h, Rule) {}
};
using RstScaleHeightRLEOR = RstScaleHeightRLEOf<RstRunRule::Or>;
using RstScaleHeightRLEAND = RstScaleHeightRLEOf<RstRunRule::And>;
using RstScaleHeightRLENN = RstScaleHeightRLEOf<RstRunRule::Nearest>;

/// The two directions chained: a height reduction first, else the width pass first.
class RstScaleRLEOR {
public:
    /// -2 "RstScaleRLEOR::create()" for a null source or a zero size. Takes ownership of source.
    static RstRoot* create(RstRoot* source, int32_t w, int32_t h);
};
class RstScaleRLEAND {
public:
    /// -2 "RstScaleRLEAND::create()" for a null source or a zero size. Takes ownership of source.
    static RstRoot* create(RstRoot* source, int32_t w, int32_t h);
};
class RstScaleRLENN {
public:
    /// -2 "RstScaleRLENN::create()" for a null source or a zero size. Takes ownership of source.
    static RstRoot* create(RstRoot* source, int32_t w, int32_t h);
};
