#pragma once

#include "compactpdf/rst/framework/RstProcess.h"

/// A node in front of one source that passes every request through: header, read, skip, reset and
/// line_bytes all answer what the source answers. Subclasses replace the one operation they change.
class RstReadDecorator : public RstProcess {
public:
    void header(RstHeader& out) override { source()->header(out); }
    int read(uint8_t* line) override { return source()->read(line); }
    int skip(int n) override { return source()->skip(n); }
    void reset() override { source()->reset(); }
    int line_bytes() override { return source()->line_bytes(); }

protected:
    /// Links source (checked by the subclass's factory).
    explicit RstReadDecorator(RstRead* source) : RstProcess(source) {}
};
