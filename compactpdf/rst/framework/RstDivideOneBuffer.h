#pragma once

#include "compactpdf/rst/framework/BlockBuffer.h"
#include "compactpdf/rst/framework/RstDivide.h"

#include <memory>

/// Mode 1: holds the last line read from the source, so consumers that run in step read it once. A read at
/// the end of the data still moves that reader one line on.
class RstDivideOneBuffer : public RstDivide {
public:
    /// A null source reports -2 under "RstDivideOneBuffer::create()".
    static RstDivideOneBuffer* create(RstRead* source);

    /// Makes the block (-1 "RstDivideOneBuffer::initiate()" when it cannot be had).
    bool initiate() override;
    int read(uint8_t* line, RstDivideReader* reader) override;

private:
    explicit RstDivideOneBuffer(RstRead* source) : RstDivide(source) {}

    std::unique_ptr<BlockBuffer> m_block;
};
