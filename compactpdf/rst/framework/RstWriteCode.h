#pragma once

#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/framework/RstWriteData.h"

/// Copies the coded chunks of its source into an output storage, through a buffer of 8192 bytes unless the
/// storage is memory or buffers itself.
class RstWriteCode : public RstWriteData {
public:
    static constexpr int32_t kBufferBytes = 8192;

    /// Null source, null storage or a storage that reports itself bad: -2 under "RstWriteCode::create()".
    static RstWriteCode* create(RstRead* source, OutputStorage* storage, bool bitReverse);

    /// Chain, then a line buffer of the source's line_bytes() (-1 "RstWriteCode::initiate()").
    bool initiate() override;
    /// Copies one chunk; false when the source answers no more bytes (the buffer then flushed and checked,
    /// see RstWriteData), or after a short write, which sets the status to -11 and reports
    /// "RstWriteCode::write() - can't write.".
    bool write() override;

private:
    RstWriteCode(RstRead* source, OutputStorage* storage, bool bitReverse);

    RstRead* m_source;
};
