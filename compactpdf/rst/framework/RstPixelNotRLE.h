#pragma once

#include "compactpdf/rst/framework/RstPixelUnaryOperation.h"
#include "compactpdf/rst/framework/RstRLELine.h"

#include <cstdint>
#include <memory>

/// Inverts run lines of a 1-bit image (coding 15): each output line holds the gaps between the source's
/// runs. Its line size is the source's, and at least the largest run line of the width, so that an
/// inverted line always fits.
class RstPixelNotRLE : public RstPixelUnaryOperation {
public:
    /// The inverter of source, or null after a report under "RstPixelNotRLE::create()": -2 for a null
    /// source or one that is not a reader, -3 for a source that is not 1 bit, 1 sample, coding 15 with a
    /// positive width. Takes ownership of source.
    static RstRoot* create(RstRoot* source);

    /// Allocates the run buffer; -1 "RstPixelNotRLE::initiate()" when that fails.
    bool initiate() override;
    /// One inverted run line; 0 when the source has no line left.
    int read(uint8_t* line) override;

private:
    RstPixelNotRLE(RstRead* source, int32_t width);

    int32_t m_lastColumn;
    int32_t m_sourceLineBytes;
    std::unique_ptr<RstRLERun[]> m_runs;
};
