#pragma once

#include <cstdint>

/// A sequential byte source. Bytes come as int values 0..255; -1 means "no byte".
/// The end of data is never an error: get answers -1, read and skip answer short counts.
class InputStream {
public:
    virtual ~InputStream() = default;
    /// True when the stream is unusable (not opened, closed, detached).
    virtual bool bad() const = 0;
    /// Releases what the stream holds; afterwards bad() is true. The default does nothing.
    virtual void close() {}
    /// The next byte (0..255) and advance by one; -1 at the end or when no byte can be read.
    virtual int get() = 0;
    /// Copies up to n bytes to buf and advances; answers the count (0 at the end and for n <= 0).
    virtual int32_t read(void* buf, int32_t n) = 0;
    /// Advances by n >= 0 bytes, stopping at the end; answers the distance covered.
    virtual int32_t skip(int32_t n) = 0;
};
