#pragma once

#include "compactpdf/rst/framework/RstRead.h"

class RstDivide;

/// One consumer's view of a divide: an ordinary reader with its own line position, whose operations are
/// served by the divide.
class RstDivideReader : public RstRead {
public:
    /// A reader at line 0 linked to divide. A null divide reports -2 under "RstDivideReader::create()".
    static RstDivideReader* create(RstDivide* divide);

    void header(RstHeader& out) override;
    int read(uint8_t* line) override;
    int skip(int n) override;
    void reset() override;
    int line_bytes() override;

    /// Index of the next line this consumer receives.
    int position() const { return m_position; }

private:
    friend class RstDivide;
    explicit RstDivideReader(RstDivide* divide);

    RstDivide* m_divide;
    int m_position = 0;
};
