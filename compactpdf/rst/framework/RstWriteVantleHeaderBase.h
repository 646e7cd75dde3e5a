#pragma once

#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstHeaderVantle.h"

/// The common part of the start records of encoder stages: the image header of the lines the stage will
/// take, and its stage description (RstHeaderVantle: pixel type, channel order 0x00010200, planar colour
/// map) from which each record is filled. The description's colour map points into this object, which
/// therefore is neither copied nor moved.
class RstWriteVantleHeaderBase : public RstHeader {
public:
    explicit RstWriteVantleHeaderBase(const RstHeader& header) : RstHeader(header), m_vantle(header) {}

    RstWriteVantleHeaderBase(const RstWriteVantleHeaderBase&) = delete;
    RstWriteVantleHeaderBase& operator=(const RstWriteVantleHeaderBase&) = delete;

    /// The stage's description of the header.
    const VantleImageInfo& image_info() const { return m_vantle.info(); }

protected:
    ~RstWriteVantleHeaderBase() = default;

private:
    RstHeaderVantle m_vantle;
};
