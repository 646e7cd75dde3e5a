#pragma once

#include "compactpdf/rst/formats/RstReadIMSHeaderCore.h"

/// The parse of a page-record stream whose records carry their placement as a matrix (words 17 to 23: data
/// offset, a, b, c, d as floats, e and f as integers). The PDF reader writes such streams.
class RstReadIMTHeader : public RstReadIMSHeaderCore {
public:
    /// Parses the stream at the storage's position; see status().
    explicit RstReadIMTHeader(InputStorage* storage);

protected:
    bool read_placement(RstIMSRecord& record) override;
    void step_record() override {}
};
