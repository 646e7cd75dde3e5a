#pragma once

#include <cstdint>

/// Mixin of storages and decorators that keep a buffer of their own.
class Bufferable {
public:
    virtual ~Bufferable() = default;
    /// Current buffer size in bytes; 0 when none is set.
    virtual int32_t buffer_size() const = 0;
    /// Changes the buffer size; answers the size in force afterwards (unchanged when refused).
    virtual int32_t set_buffer_size(int32_t n) = 0;
    /// Meaning depends on the storage: an output buffer writes its pending bytes,
    /// an input buffer fills ahead of the position. Answers false when that failed.
    virtual bool flush() = 0;
};
