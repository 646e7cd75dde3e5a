#pragma once

#include "compactpdf/rst/framework/RstProcess.h"
#include "compactpdf/rst/mrc/label/RstProjectionData.h"

#include <memory>

/// Pass-through node over a bilevel image (raw or run lines) that fills the caller's projection profiles
/// while it initiates: it reads the whole source once, counts set pixels per column and per row, and then
/// delivers the source's lines again from the first.
class RstProjectionDistribution : public RstProcess {
public:
    /// The node, or null after a report under "RstProjectionDistribution::create()": -2 null source or no
    /// projection record, -3 a source that is not 1 bit, 1 sample, unsigned, raw or run lines; -1 when
    /// the profiles cannot be sized. By the time it returns, data holds the profiles of the whole image.
    /// Takes ownership of source; data stays the caller's.
    static RstProjectionDistribution* create(RstRoot* source, RstProjectionData* data);

    void header(RstHeader& out) override;
    /// Counts the profiles; a short or failed source read clears them and reports -3
    /// "RstProjectionDistribution::initiate()".
    bool initiate() override;
    int read(uint8_t* line) override;
    int skip(int n) override;
    void reset() override;
    int line_bytes() override { return m_sourceLineBytes; }

private:
    RstProjectionDistribution(RstRead* source, RstProjectionData* data);
    void rewind_if_due();

    bool m_resetDue = false;
    int32_t m_sourceLineBytes = 0;
    bool m_runLines = false;
    RstProjectionData* m_data;
};
