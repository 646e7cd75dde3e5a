#pragma once

#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstProcess.h"
#include "compactpdf/rst/framework/RstRLELine.h"

#include <cstdint>
#include <vector>

/// Square morphology of run-length bilevel images (coding 15) without expanding them: a window of 2n + 1
/// run lines, each widened (dilation) or narrowed (erosion) by n columns as it enters, combined into the
/// output line by union or intersection. Rows and columns beyond the image count as 0.
class RstFilter1RLE : public RstProcess {
public:
    void header(RstHeader& out) override { out = RstHeader(source()); }
    /// Builds the first window; -3 "RstFilter1RLE::initiate()" when a source row is missing or malformed.
    bool initiate() override;
    int read(uint8_t* line) override;
    /// Skips m rows; a request reaching the end stops one row before it (the last row is always read).
    int skip(int m) override;
    void reset() override;
    int line_bytes() override { return m_lineBytes; }

protected:
    RstFilter1RLE(RstRead* source, uint32_t n, bool dilate);

private:
    /// Reads the next source row (widened or narrowed) into runs; an empty row past the image. False for a
    /// missing or malformed row.
    bool load_row(uint32_t row, std::vector<RstRLERun>& runs);
    bool fill_window();

    uint32_t m_n;
    bool m_dilate;
    uint32_t m_delivered = 0;
    uint32_t m_loaded = 0; // source rows read so far
    int32_t m_width;
    uint32_t m_height;
    int m_lineBytes;
    std::vector<uint8_t> m_input;
    std::vector<std::vector<RstRLERun>> m_window;
};

class RstExpansionFilter1RLE : public RstFilter1RLE {
public:
    /// The dilation by n, or null after a report under "RstExpansionFilter1RLE::create()": -2 for a null
    /// source or n = 0 (or n of the width or more), -3 unless 1 bit, 1 sample, unsigned, coding 15.
    static RstRoot* create(RstRoot* source, uint32_t n);
    RstExpansionFilter1RLE(RstRead* source, uint32_t n, bool dilate) : RstFilter1RLE(source, n, dilate) {}
};

class RstShrinkFilter1RLE : public RstFilter1RLE {
public:
    /// The erosion by n, as RstExpansionFilter1RLE::create under "RstShrinkFilter1RLE::create()". A source
    /// of the grey colour type (1 is white) is eroded as NOT(dilation(NOT(source))), so that rows and
    /// columns beyond it count as white there.
    static RstRoot* create(RstRoot* source, uint32_t n);
    RstShrinkFilter1RLE(RstRead* source, uint32_t n, bool dilate) : RstFilter1RLE(source, n, dilate) {}
};
