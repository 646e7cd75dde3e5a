#pragma once

#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstProcess.h"

#include <cstdint>
#include <memory>

/// Quarter turns of raw images, clockwise as displayed (at 90 the top edge becomes the right edge).
///
/// The node reads the whole source page into memory when it is initiated (during creation), lets go of
/// its source, and then builds each output line by gathering pixels from the stored page. skip moves the
/// line counter without copying; reset starts again at line 0 from the stored page. The concrete gathers
/// per layout and angle are the line rotators (RstRotate90_1_90 … RstRotate90_32_270).
class RstRotate90 : public RstProcess {
public:
    /// The quarter-turn front: the node that delivers source turned by angle (reduced into [0, 360)), or
    /// source itself for 0, or null after a report. -2 "RstRotate90::create()" for a null source or an
    /// angle that is not a multiple of 90; run lines go to RstRotate90RLE; with blockMode, raw 1-bit
    /// 1-sample and 8-bit 1- or 3-sample sources at 90 and 270 go to RstRotate90Block; other 1-bit
    /// 1-sample and 8-bit 1-, 3- and 4-sample sources go to the line rotators (which refuse coded input
    /// with -3); every other layout is -50 with the same text. Takes ownership of source.
    static RstRoot* create(RstRoot* source, int angle, bool blockMode);

    /// angle brought into [0, 360) by whole turns.
    static int reduce_angle(int angle);

    void header(RstHeader& out) override { out = m_header; }
    /// Reads the whole source page, then ends the links to the sources; -1 "RstRotate90::initiate()" when
    /// the page cannot be had, -3 with the same text when a source line is short or missing.
    bool initiate() override;
    /// Advances the line counter by at most the lines left; reads nothing.
    int skip(int n) override;
    void reset() override { m_line = 0; }
    int line_bytes() override { return static_cast<int>(m_header.raw_line_bytes()); }

protected:
    RstRotate90(RstRead* source, int angle);

    /// Row y of the stored source page.
    const uint8_t* page_line(uint32_t y) const {
        return m_page.get() + static_cast<size_t>(y) * m_sourceLineBytes;
    }
    /// The next output line index, or false when the image is over (or initiate failed).
    bool next_line(uint32_t& r) {
        if (m_outputLineBytes == 0 || m_line >= static_cast<uint32_t>(m_header.height)) {
            return false;
        }
        r = m_line++;
        return true;
    }

    std::unique_ptr<uint8_t[]> m_page;
    uint32_t m_line = 0;
    RstHeader m_header;
    int32_t m_outputLineBytes = 0;
    uint32_t m_sourceWidth;
    uint32_t m_sourceHeight;
    uint32_t m_sourceLineBytes;
    int m_angle;
};
