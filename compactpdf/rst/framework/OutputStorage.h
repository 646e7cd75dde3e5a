#pragma once

#include <memory>

#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/OutputStream.h"
#include "compactpdf/rst/framework/Unputtable.h"

/// A random-access byte sink whose position can go back to patch what was written.
/// move and seek never pass the current end: a storage grows only by put, write or skip.
class OutputStorage : public OutputStream, public Unputtable {
public:
    /// Position.
    virtual int32_t tell() = 0;
    /// Number of bytes the storage holds (a fixed byte range answers its capacity).
    virtual int32_t size() = 0;
    /// Goes to position 0.
    virtual bool rewind() = 0;
    /// Goes to the end (size()).
    virtual bool to_end() = 0;
    /// Relative move, the target clamped into [0, size]; answers the distance actually moved.
    virtual int32_t move(int32_t d) = 0;
    /// Absolute position: rewind() then move(pos); answers the distance moved from 0.
    virtual int32_t seek(int32_t pos);
    /// Position size() + d for d <= 0: to_end() then move(d); answers d as reached.
    virtual int32_t seek_from_end(int32_t d);
    /// A new input storage over what this storage holds, owned by the caller; this storage is closed.
    virtual std::unique_ptr<InputStorage> to_input_storage() = 0;
    /// Drops every byte from the current position on, so that size() becomes tell(). False, the bytes
    /// kept, where the storage cannot shrink.
    virtual bool truncate() { return false; }
    /// Takes back the last byte: move(-1) answered -1.
    bool unput() override { return move(-1) == -1; }
    /// A write, seek or truncation of this storage failed since it was opened: bytes meant for it may be
    /// missing, whatever its callers made of the answer. Storages that cannot fail so answer false.
    virtual bool failed() const { return false; }
};
