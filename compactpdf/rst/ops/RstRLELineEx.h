#pragma once

#include "compactpdf/rst/framework/RstRLELine.h"

#include <cstdint>

/// A run line that knows its width, may own its buffer, and can be widened, narrowed and joined.
class RstRLELineEx : public RstRLELine {
public:
    /// With a null buffer, allocates and owns room for the largest line of width (reports -1
    /// "RstRLELineEx::RstRLELineEx()" and keeps a null buffer and length 0 when that fails); the own
    /// buffer starts as the empty line. With a buffer, views the caller's runs and owns nothing.
    RstRLELineEx(void* buffer, int32_t width, int32_t length);
    ~RstRLELineEx() override;

    RstRLELineEx(const RstRLELineEx&) = delete;
    RstRLELineEx& operator=(const RstRLELineEx&) = delete;

    using RstRLELine::copy;
    /// As RstRLELine::copy, and takes other's width too.
    virtual void copy(const RstRLELineEx& other);

    /// Widens (n > 0) or narrows (n < 0) every run by n columns on each side, in place, clamping each end
    /// into the line and merging runs that come to overlap or touch; runs that shrink away vanish.
    /// A shift with |n| >= width reports -2 "RstRLELineEx::sifht_x()" and leaves the line unchanged.
    void sifht_x(int32_t n);

    /// Appends other's runs to the right of this line (whose width is the column offset reached so far),
    /// merging a run that ends at the seam with one that starts there. Adds other's width to this width
    /// and empties other (read position and length 0). This buffer must hold the joined line.
    void append(RstRLELineEx& other);

    int32_t width;         ///< pixels of the line (the running column offset while appending)
    RstRLERun* own_buffer; ///< buffer allocated by the constructor, or null
};
