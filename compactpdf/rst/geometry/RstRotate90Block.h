#pragma once

#include "compactpdf/rst/geometry/RstRotate90.h"

#include <cstdint>
#include <memory>
#include <vector>

/// Quarter turns (90 and 270) of raw 1-bit 1-sample and 8-bit 1- or 3-sample images by square blocks: the
/// source is read in strips of one block height, each b x b block is turned and written into a turned copy
/// of the page, and reads copy output lines from it. The pixels equal those of the line rotators; bits
/// after the last pixel of a 1-bit output line are 0.
class RstRotate90Block : public RstRotate90 {
public:
    /// The front's form: block size 32 for 1-bit sources, 200 otherwise. -2 "RstRotate90Block::create()"
    /// for a null source. Takes ownership of source.
    static RstRoot* create(RstRoot* source, int angle);
    /// A source that passes the block test for b goes to the block rotator; any other goes to the line
    /// rotators. -2 "RstRotate90Block::create()" for a null source. Takes ownership of source.
    static RstRoot* create(RstRoot* source, int angle, uint32_t blockSize);
    /// Whether source may be turned by blocks of b at angle: coding 0, angle 90 or 270, and 1 bit x 1 sample
    /// with b in 8..32, or 8 bits x 1 or 3 samples with b in 8..4096.
    static bool block_test(const RstHeader& h, int angle, uint32_t blockSize);

    /// Reads the source strip by strip and fills the turned page; -1 "RstRotate90Block::initiate()" when the
    /// buffers cannot be had, -3 with the same text for a source that ends before its height (never a page
    /// of stale strip lines).
    bool initiate() override;
    int read(uint8_t* line) override;

private:
    RstRotate90Block(RstRead* source, int angle, uint32_t blockSize);

    /// Writes source pixel (x, y) of the strip line into the turned page.
    void place_strip(const std::vector<uint8_t>& strip, uint32_t y0, uint32_t lines);

    uint32_t m_blockSize;
    uint32_t m_pixelBytes; // 0 for 1-bit
    std::unique_ptr<uint8_t[]> m_turned;
};
