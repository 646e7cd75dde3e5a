#pragma once

#include <cstdint>

#include "compactpdf/rst/framework/StreamBase.h"

/// A sequential byte sink. Write failures are not reported by the stream:
/// put answers -1 and write and skip answer short counts.
class OutputStream : public StreamBase {
public:
    /// True when the stream is unusable.
    virtual bool bad() const = 0;
    /// Releases what the stream holds; afterwards bad() is true. The default does nothing.
    virtual void close() {}
    /// Stores the low 8 bits of byte and advances; answers the byte (0..255) or -1 when not stored.
    virtual int put(int byte) = 0;
    /// Stores n bytes of buf; answers the count stored.
    virtual int32_t write(const void* buf, int32_t n) = 0;
    /// Advances by n >= 0 bytes, leaving a gap for the writer to fill later; answers the distance covered.
    virtual int32_t skip(int32_t n) = 0;
};
