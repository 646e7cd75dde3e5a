#pragma once

#include "compactpdf/rst/framework/RstCompose.h"

#include <cstdint>
#include <memory>
#include <vector>

/// Joins images of equal height side by side, in list order: RstAlignX1bits shifts bilevel lines into
/// place (run-length bilevel lines go to the run-length join, RstAlignXRLE), RstAlignX8bits copies
/// byte-aligned lines. skip moves every source; reset resets them all.
class RstAlignX : public RstCompose {
public:
    /// The joined image, the only entry of a one-entry list, or null: -2 "RstAlignX::create()" for a null
    /// or empty list or a null first entry; -3 unless every image is unsigned, raw or run-length bilevel
    /// lines (coding 15, 1 bit x 1, joined by RstAlignXRLE), and matches the first in height, bits,
    /// samples, colour type, sample format and coding (and in its colour map when the first has one);
    /// depths other than 1 and 8 give null without a report. Takes ownership of the list's nodes.
    static RstRoot* create(const std::vector<RstRoot*>& list);

    void header(RstHeader& out) override;
    int skip(int n) override;
    void reset() override;
    int line_bytes() override { return m_lineBytes; }

protected:
    explicit RstAlignX(const std::vector<RstRoot*>& list);
    RstRead* input(size_t i) const { return static_cast<RstRead*>(sources()[i]); }

    int32_t m_totalWidth = 0;
    int32_t m_lineBytes = 0;
    std::vector<int32_t> m_widths;
};

/// Bilevel join: each image starts at the bit where the one before ended.
class RstAlignX1bits : public RstAlignX {
public:
    /// "RstAlignX1bits::create()": -2 null or empty list or a null entry, the one entry of a one-entry
    /// list, -3 unless 1 bit x 1, -2 for codings other than raw; a list of run-length bilevel lines
    /// (coding 15) goes to RstAlignXRLE::create.
    static RstRoot* create(const std::vector<RstRoot*>& list);
    /// Allocates the scratch line; -1 "RstAlignX1bits::initiate()".
    bool initiate() override;
    int read(uint8_t* line) override;
    explicit RstAlignX1bits(const std::vector<RstRoot*>& list) : RstAlignX(list) {}

private:
    std::unique_ptr<uint8_t[]> m_scratch;
};

/// Byte-aligned join of 8-bit images.
class RstAlignX8bits : public RstAlignX {
public:
    /// "RstAlignX8bits::create()": -2 null or empty list or a null entry, the one entry of a one-entry list,
    /// -3 unless 8 bits.
    static RstRoot* create(const std::vector<RstRoot*>& list);
    int read(uint8_t* line) override;
    explicit RstAlignX8bits(const std::vector<RstRoot*>& list) : RstAlignX(list) {}
};
