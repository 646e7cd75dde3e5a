#pragma once

#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstProcess.h"
#include "compactpdf/rst/geometry/RstEdgeList.h"
#include "compactpdf/rst/framework/RstRLELine.h"

#include <cstdint>
#include <memory>

/// Quarter turns of run-length bilevel images (coding 15) without unpacking: at initiation every source run
/// is collected into the run list of the output lines it falls on (for 90 and 270 the horizontal runs
/// become vertical runs by following each column down the source lines); reads hand the lists out as run
/// lines.
class RstRotate90RLE : public RstProcess {
public:
    /// The turning node, the source itself for an angle of 0 (also when null, without a report), or null
    /// after a report under "RstRotate90RLE::create()": -2 for a null source or an angle that is not a
    /// multiple of 90, -3 unless the source is 1-bit 1-sample run lines. Takes ownership of source.
    static RstRoot* create(RstRoot* source, int angle);

    void header(RstHeader& out) override;
    /// Makes the edge list (-1 "RstEdgeList::RstEdgeList()" for its vectors, -1 "RstRotate90RLE::initiate()"
    /// for the list), reads the whole source into it by the angle's member and lets the source go.
    bool initiate() override;
    int read(uint8_t* line) override;
    int skip(int n) override;
    void reset() override { m_line = 0; }
    int line_bytes() override { return RstRLELine::max_line_size(m_outputWidth); }

    /// Read the whole source into the edge list for their angle; false after a failure: -1
    /// "RstRotate90RLE::rotate90()" (rotate180, rotate270) when the line buffer cannot be had, -3 with the
    /// same text for a malformed run line or a source that ends before its height.
    bool rotate90();
    bool rotate180();
    bool rotate270();

private:
    RstRotate90RLE(RstRead* source, int angle);
    /// The one body of the three members.
    bool turn(int angle, const char* text);

    RstHeader m_header;
    int32_t m_outputWidth = 0;
    int32_t m_outputHeight = 0;
    int m_angle;
    int32_t m_line = 0;
    std::unique_ptr<RstEdgeList> m_edges;
};
