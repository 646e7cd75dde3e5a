#pragma once

#include "compactpdf/rst/framework/RstCompose.h"

#include <cstdint>
#include <memory>
#include <vector>

/// Joins run-length images (coding 15) of one height side by side, without expanding them: each source's
/// runs are shifted by the width joined so far, and a run ending at a seam merges with one starting there.
class RstAlignXRLE : public RstCompose {
public:
    /// The join, the single source of a one-entry list, or null after a report under
    /// "RstAlignXRLE::create()": -2 for an empty list or a null entry, -3 unless the first source is 1-bit
    /// 1-sample run lines and every further source matches its height, depth, samples, colour type, sample
    /// format and coding. Takes ownership of the sources.
    static RstRoot* create(const std::vector<RstRoot*>& list);

    void header(RstHeader& out) override;
    /// Allocates the line buffer (-1 "RstAlignXRLE::initiate()").
    bool initiate() override;
    /// One joined line; 0 when a source ends, or for a malformed source line (reported -3
    /// "RstAlignXRLE::read()").
    int read(uint8_t* line) override;
    int skip(int n) override;
    void reset() override;
    int line_bytes() override { return m_outputLineBytes; }

private:
    explicit RstAlignXRLE(const std::vector<RstRead*>& sources);

    int32_t m_totalWidth = 0;
    int m_outputLineBytes = 0;
    std::vector<int32_t> m_widths;
    std::vector<int> m_lineBytes;
    std::unique_ptr<uint8_t[]> m_line;
};
