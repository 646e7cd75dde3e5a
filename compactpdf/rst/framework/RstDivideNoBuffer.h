#pragma once

#include "compactpdf/rst/framework/RstDivide.h"

/// Mode 0: holds nothing. Every read goes to the source, which is rewound and skipped whenever a reader
/// needs a line other than the next one it would deliver.
class RstDivideNoBuffer : public RstDivide {
public:
    /// A null source reports -2 under "RstDivideNoBuffer::create()".
    static RstDivideNoBuffer* create(RstRead* source);

    int read(uint8_t* line, RstDivideReader* reader) override;

private:
    explicit RstDivideNoBuffer(RstRead* source) : RstDivide(source) {}
};
