#pragma once

#include "compactpdf/rst/framework/MovableInputStream.h"

/// A random-access byte source of at most 2^31 - 1 bytes. Whoever makes a storage owns it;
/// readers and decorators only point to it.
class InputStorage : public MovableInputStream {
public:
    /// Number of bytes in the storage.
    virtual int32_t size() = 0;
    /// Goes to position 0; false when that failed.
    virtual bool rewind() = 0;
    /// Goes to position size(); false when that failed.
    virtual bool to_end() = 0;
    /// Goes to the absolute position pos (past the end: the end); answers the new position.
    virtual int32_t seek(int32_t pos);
    /// Goes to size() + d for d <= 0 (before the start: the start); answers the new position minus size().
    virtual int32_t seek_from_end(int32_t d);
    /// True when the position is size() or the storage is empty.
    virtual bool at_end();
};
