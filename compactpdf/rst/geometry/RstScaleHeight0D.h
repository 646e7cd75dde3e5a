#pragma once

#include "compactpdf/rst/geometry/RstScaleHeight.h"

#include <cstdint>
#include <memory>

/// Nearest-neighbour height scaling: output line n repeats source line (start + n x step) >> 12, with
/// step = H x 4096 / h and start step / 2 (or 0 with the start flag). Whole lines are only repeated or
/// dropped, so any depth and run-length lines (codings 15 and 16) are accepted. Lines that are not
/// delivered are passed over with the source's skip; RstScaleHeight0DE copies a repeated line from a saved
/// copy instead of reading it again, RstScaleHeight0DR reduces.
class RstScaleHeight0D : public RstScaleHeight {
public:
    /// -2 "RstScaleHeight0D::create()" for a null source or height 0; -3 for a coding other than 0, 15 and
    /// 16; a greater height (unsigned) goes to RstScaleHeight0DE, a smaller one to RstScaleHeight0DR, an
    /// equal one answers the source itself. Takes ownership of source.
    static RstRoot* create(RstRoot* source, uint32_t newHeight, int startFlag);

    /// Passes over n output lines without reading; answers how many there were before the end.
    int skip(int n) override;

protected:
    RstScaleHeight0D(RstRead* source, uint32_t newHeight, int startFlag);
    void prepare() override;

    /// Checks shared by the two concrete factories; larger asks whether the new height must exceed the
    /// source's (else be below it).
    template <class Node>
    static RstRoot* create_kind(RstRoot* source, uint32_t newHeight, int startFlag, bool larger,
                                const char* text);

    int m_startFlag;
};

/// Nearest-neighbour enlargement in height.
class RstScaleHeight0DE : public RstScaleHeight0D {
public:
    /// -2 "RstScaleHeight0DE::create()" for null, 0 or a height not above the source's; -3 for codings
    /// other than 0, 15, 16.
    static RstRoot* create(RstRoot* source, uint32_t newHeight, int startFlag);

    /// Allocates the saved line; -1 "RstScaleHeight0DE::initiate()" when that fails.
    bool initiate() override;
    int read(uint8_t* line) override;

private:
    friend class RstScaleHeight0D;
    RstScaleHeight0DE(RstRead* source, uint32_t newHeight, int startFlag)
        : RstScaleHeight0D(source, newHeight, startFlag) {
        prepare();
    }

    std::unique_ptr<uint8_t[]> m_saved;
    int m_savedBytes = 0;
};

/// Nearest-neighbour reduction in height.
class RstScaleHeight0DR : public RstScaleHeight0D {
public:
    /// -2 "RstScaleHeight0DR::create()" for null, 0 or a height not below the source's; -3 for codings
    /// other than 0, 15, 16.
    static RstRoot* create(RstRoot* source, uint32_t newHeight, int startFlag);

    int read(uint8_t* line) override;

private:
    friend class RstScaleHeight0D;
    RstScaleHeight0DR(RstRead* source, uint32_t newHeight, int startFlag)
        : RstScaleHeight0D(source, newHeight, startFlag) {
        prepare();
    }
};
