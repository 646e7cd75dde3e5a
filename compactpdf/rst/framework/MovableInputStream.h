#pragma once

#include "compactpdf/rst/framework/InputStream.h"
#include "compactpdf/rst/framework/Ungettable.h"

/// An input stream with a position that can be moved both ways.
class MovableInputStream : public InputStream, public Ungettable {
public:
    /// Advances by n bytes; the default is move(n).
    int32_t skip(int32_t n) override { return move(n); }
    /// Position from the start.
    virtual int32_t tell() = 0;
    /// Relative move, the target clamped into [0, size]; answers the distance actually moved.
    virtual int32_t move(int32_t d) = 0;
    /// Steps back one byte: move(-1) answered -1.
    bool unget() override { return move(-1) == -1; }
};
