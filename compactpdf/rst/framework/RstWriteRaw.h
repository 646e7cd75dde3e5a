#pragma once

#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/framework/RstWriteData.h"

#include <cstdint>

/// Writes the raw lines of its source into an output storage, line_bytes bytes a line (whatever the read
/// answered), top-down or bottom-up (the first line delivered is stored last). Output goes through a buffer
/// of the largest whole number of lines within 8192 bytes (one line bottom-up, none for longer lines)
/// unless the storage is memory or buffers itself.
class RstWriteRaw : public RstWriteData {
public:
    /// Refused: a coded-chunk source (-5); null source, null or bad storage, line_bytes 0 (-2); a source
    /// whose header is not raw (-3); all under "RstWriteRaw::create()".
    static RstWriteRaw* create(RstRead* source, OutputStorage* storage, uint32_t lineBytes, bool bottomUp,
                               bool bitReverse);

    /// Chain, line buffer, and bottom-up the output placed at the start of the last stored line.
    bool initiate() override;
    /// Writes one line; false when the lines are done or the source has no more (the buffer then flushed
    /// and checked, see RstWriteData), or after a failed write (-11) or seek (-16), which set the status.
    bool write() override;

    /// The output buffer size chosen for a line size.
    static int32_t buffer_size_for(uint32_t lineBytes, bool bottomUp);

protected:
    RstWriteRaw(RstRead* source, OutputStorage* storage, uint32_t lineBytes, bool bottomUp, bool bitReverse);

    /// The argument checks of create, reported under text; true when they pass.
    static bool check(RstRead* source, OutputStorage* storage, uint32_t lineBytes, const char* text);

private:
    RstRead* m_source;
    uint32_t m_lineBytes;
    int32_t m_seekStep = 0;
    int32_t m_remaining = 0;
    bool m_bottomUp;
};
