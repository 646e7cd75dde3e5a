#pragma once
// ITU-T T.6 (MMR) row encoder: each row is coded against the previous one (an all-white line
// for the first row) and the stream ends with EOFB.

#include <memory>

#include "scandesk/codecs/DEncoderG3.h"

class DEncoderG4 : public DEncoderG3 {
public:
    explicit DEncoderG4(int columns);

    /// Codes one row against the reference line. 0 when the reference line cannot be allocated;
    /// -1 as for DEncoderG3::Encode.
    int Encode(unsigned char* row, int rowLength, int capacity) override;
    /// EOFB and the pending bits. A row (rowLength > 0) is refused with -1.
    int Finish(unsigned char* buffer, int rowLength, int capacity) override;
    /// Frees the reference line: the next row is coded against an all-white line.
    bool Release() override;

private:
    /// Pixels of colour `white` from p on, 0 when p is at or past the columns.
    int Run(const unsigned char* line, int p, bool white) const;

    std::unique_ptr<unsigned char[]> m_reference;
    int m_referenceLength = 0;
};
