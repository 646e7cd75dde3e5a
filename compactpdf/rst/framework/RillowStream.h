#pragma once

#include <cstdint>

class InputStorage;
class OutputStorage;

/// A byte stream in the manner of stdio, for the callback-struct codec stages, which know no storage
/// classes: a handle and seventeen functions. The layout is the contract with every stage. Functions
/// that take the handle take it last (or only); close, set_byte_order and is_little_endian take the
/// record itself. Operations of the other direction (reading an output stream, writing an input
/// stream) do nothing and answer 0 or -1. The functions report nothing: short transfers answer 0 or
/// -1 and positioning failures -1.
struct RillowStream {
    /// The storage (an InputStorage or an OutputStorage), not owned.
    void* handle;
    /// Transfers size * count bytes in one storage call; answers count when all moved, else 0.
    int (*read)(void* buffer, int size, int count, void* h);
    int (*write)(const void* buffer, int size, int count, void* h);
    /// One byte: 0..255, or -1.
    int (*get_byte)(void* h);
    int (*put_byte)(int byte, void* h);
    /// 16- and 32-bit values in the stream's byte order; -1 when not all bytes moved.
    int (*get16)(void* h);
    int (*put16)(int value, void* h);
    int (*get32)(void* h);
    int (*put32)(int value, void* h);
    /// whence 0: from the start, 1: from the position, 2: from the end; 0 when the storage reached
    /// the offset asked, else -1.
    int (*seek)(void* h, int offset, int whence);
    int (*tell)(void* h);
    /// Frees the record (not the storage); answers 1.
    int (*close)(RillowStream* s);
    /// Installs the little-endian accessors for a nonzero flag, the big-endian ones for 0; answers
    /// the previous setting (1 little-endian, 0 big-endian).
    int (*set_byte_order)(RillowStream* s, int flag);
    int (*reserved13)(...);
    /// 1 when the little-endian accessors are installed, else 0.
    int (*is_little_endian)(RillowStream* s);
    int (*reserved15)(...);
    int (*reserved16)(...);
    int (*reserved17)(...);
};

/// A new big-endian stream record over an input storage, owned by the caller (free it with its close);
/// the storage must outlive it. A null storage answers null without a report; an allocation failure
/// reports NOT_ENOUGH_MEMORY ("rstCreateStreamByRillowInputStorage()") and answers null when the report
/// returns.
RillowStream* rstCreateStreamByRillowInputStorage(InputStorage* storage);

/// The same over an output storage ("rstCreateStreamByRillowOutputStorage()").
RillowStream* rstCreateStreamByRillowOutputStorage(OutputStorage* storage);
