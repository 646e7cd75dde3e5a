#pragma once

#include "compactpdf/rst/framework/RstProcess.h"

#include <cstdint>
#include <memory>

/// Left-to-right mirrors: each read pulls one source line and reverses it in the caller's buffer. The
/// header is the source's; skip and reset act on the source. Forms: RstMirrorX1 (1 bit x 1), RstMirrorX8,
/// RstMirrorX24, RstMirrorX32 and RstMirrorXany (8 bits x 1, 3, 4 or any samples, pixels kept whole), and
/// RstMirrorXRLE for run-length lines (coding 15).
class RstMirrorX : public RstProcess {
public:
    /// -2 "RstMirrorX::create()" for a null source; raw 1-bit single-sample, run-length bilevel and raw
    /// 8-bit sources go to their form; anything else -50 with the same text. Takes ownership of source.
    static RstRoot* create(RstRoot* source);

    void header(RstHeader& out) override;
    int skip(int n) override { return n == 0 ? 0 : source()->skip(n); }
    void reset() override { source()->reset(); }
    int line_bytes() override { return m_lineBytes; }

protected:
    explicit RstMirrorX(RstRead* source);

    /// The form factories' checks: -2 text for null, -3 text unless accepts(header); then the node.
    template <class Node, class Accepts>
    static RstRoot* create_form(RstRoot* source, Accepts accepts, const char* text);

    int32_t m_lineBytes;
    int32_t m_width;
    int32_t m_samples;
};

/// 1-bit mirror: bytes reversed through a bit-reversal table, then shifted so pixel 0 is source pixel
/// W - 1; the bits beyond the width are 0.
class RstMirrorX1 : public RstMirrorX {
public:
    /// "RstMirrorX1::create()": -2 null, -3 unless raw 1 bit x 1.
    static RstRoot* create(RstRoot* source);
    int read(uint8_t* line) override;
    explicit RstMirrorX1(RstRead* source) : RstMirrorX(source) {}
};

/// Mirror of 8-bit pixels of PixelBytes bytes (0: the source's sample count).
template <int PixelBytes> class RstMirrorXBytes : public RstMirrorX {
public:
    int read(uint8_t* line) override;

protected:
    explicit RstMirrorXBytes(RstRead* source) : RstMirrorX(source) {}
};

class RstMirrorX8 : public RstMirrorXBytes<1> {
public:
    /// "RstMirrorX8::create()": -2 null, -3 unless raw 8 bits x 1.
    static RstRoot* create(RstRoot* source);
    explicit RstMirrorX8(RstRead* source) : RstMirrorXBytes(source) {}
};

class RstMirrorX24 : public RstMirrorXBytes<3> {
public:
    /// "RstMirrorX24::create()": -2 null, -3 unless raw 8 bits x 3.
    static RstRoot* create(RstRoot* source);
    explicit RstMirrorX24(RstRead* source) : RstMirrorXBytes(source) {}
};

class RstMirrorX32 : public RstMirrorXBytes<4> {
public:
    /// "RstMirrorX32::create()": -2 null, -3 unless raw 8 bits x 4.
    static RstRoot* create(RstRoot* source);
    explicit RstMirrorX32(RstRead* source) : RstMirrorXBytes(source) {}
};

class RstMirrorXany : public RstMirrorXBytes<0> {
public:
    /// "RstMirrorXany::create()": -2 null, -3 unless raw 8 bits.
    static RstRoot* create(RstRoot* source);
    explicit RstMirrorXany(RstRead* source) : RstMirrorXBytes(source) {}
};

/// Mirror of run-length bilevel lines: runs reversed in order, (s, e) becoming (W - 1 - e, W - 1 - s).
class RstMirrorXRLE : public RstProcess {
public:
    /// "RstMirrorXRLE::create()": -2 null, -3 unless coding 15 with 1 bit x 1.
    static RstRoot* create(RstRoot* source);

    void header(RstHeader& out) override;
    /// Allocates the scratch line; -1 "RstMirrorXRLE::initiate()".
    bool initiate() override;
    int read(uint8_t* line) override;
    int skip(int n) override { return n == 0 ? 0 : source()->skip(n); }
    void reset() override { source()->reset(); }
    int line_bytes() override { return m_scratchBytes; }

private:
    explicit RstMirrorXRLE(RstRead* source);

    int32_t m_scratchBytes;
    int32_t m_lastColumn;
    std::unique_ptr<uint8_t[]> m_scratch;
};
