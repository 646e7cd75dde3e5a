#pragma once

#include "compactpdf/rst/bilevel/RstChangingElements.h"
#include "compactpdf/rst/bilevel/RstDecodeCCITTBWToRLE.h"
#include "compactpdf/rst/framework/RstRLELine.h"

#include <cstdint>
#include <memory>

/// Common part of the decoders of two-dimensional code: the reference line (the last good line).
class RstDecodeCCITT2D : public RstDecodeCCITTBWToRLE {
public:
    /// Allocates the reference line and makes it all white; reports -1 "RstDecodeCCITT2D::initiate()" and
    /// answers false when it cannot be had.
    bool initiate() override;

    int32_t width;

protected:
    RstDecodeCCITT2D(RstRead* source, int32_t width, int32_t height);

    /// The reference line as changing elements.
    const RstChangingElements& reference() const { return m_reference; }
    /// Makes the line of bytes bytes at runs the reference line.
    void keep_reference(const uint8_t* runs, int bytes);

    /// Ends the read of the line of bytes bytes at runs: a line decoded with a status above 0 becomes the
    /// reference line, a status other than 1 is reported under prefix. Answers bytes.
    int end_line(const uint8_t* runs, int bytes, const char* prefix);

    void reset_lines() override;

private:
    RstChangingElements m_reference;
};
