#pragma once

#include "compactpdf/rst/formats/ChannelMask_internal.h"
#include "compactpdf/rst/framework/RstProcess.h"

#include <cstdint>

/// Unpacks packed pixels (16-bit values in the machine's order, or 32-bit values stored little-endian)
/// into 8-bit red, green and blue by three channel masks.
class RstUnpackPixel16To24 : public RstProcess {
public:
    /// 16-bit source: raw, 3 samples, lines of 2 x width bytes. Masks that overlap, reach beyond 16 bits or
    /// are all 0: -2; a source that is not raw with 3 samples: -3; both under
    /// "RstUnpackPixel16To24::create". Takes ownership of source.
    static RstRoot* create(RstRoot* source, uint32_t red, uint32_t green, uint32_t blue);
    /// 32-bit source: raw, 8 bits x 4 samples, bytes of each pixel least significant first. The same checks
    /// with 32-bit masks.
    static RstRoot* create32(RstRoot* source, uint32_t red, uint32_t green, uint32_t blue);

    /// The source's header with 8 bits x 3 samples.
    void header(RstHeader& out) override;
    int read(uint8_t* line) override;
    void reset() override { source()->reset(); }
    int line_bytes() override { return m_width * 3; }

private:
    RstUnpackPixel16To24(RstRead* source, int bytesPerPixel, uint32_t red, uint32_t green, uint32_t blue,
                         int32_t width);
    static RstRoot* make(RstRoot* source, int bytesPerPixel, uint32_t red, uint32_t green, uint32_t blue);

    int m_bytesPerPixel;
    formatchain::ChannelMask m_masks[3];
    int32_t m_width;
    std::unique_ptr<uint8_t[]> m_buffer;
    int32_t m_sourceBytes;
};
