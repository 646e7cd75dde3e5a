#pragma once

#include "compactpdf/rst/framework/RstRead.h"

/// A reader with one source, linked at construction; the base of most processing stages. The stage reads
/// its input through source().
class RstProcess : public RstRead {
public:
    /// Links source (the stage's factory has checked it is not null).
    explicit RstProcess(RstRead* source) : RstRead(source) {}

    /// The first source as a reader, or null when there is none.
    RstRead* source() const;

private:
    mutable RstRead* m_source = nullptr;
    mutable uint32_t m_sourceChangesSeen = ~0u; ///< source_changes() when m_source was taken
};
