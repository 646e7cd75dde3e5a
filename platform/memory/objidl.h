#pragma once
// A stream over a global-memory block, as the COM library offers it (CreateStreamOnHGlobal):
// only what image decoding needs of it, reading and seeking.

#include "platform/base/WinError.h"
#include "platform/base/WinTypes.h"

constexpr DWORD STREAM_SEEK_SET = 0;
constexpr DWORD STREAM_SEEK_CUR = 1;
constexpr DWORD STREAM_SEEK_END = 2;

/// A reference-counted byte stream. Release deletes it after the last reference.
struct IStream {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    /// Reads up to `count` bytes; *read (may be null) receives the bytes read, S_FALSE at the end.
    virtual HRESULT Read(void* buffer, ULONG count, ULONG* read) = 0;
    /// Moves the position; a position before the start fails with STG_E_INVALIDFUNCTION.
    virtual HRESULT Seek(int64_t move, DWORD origin, uint64_t* newPosition) = 0;
    /// The stream's size in bytes.
    virtual uint64_t Size() const = 0;

protected:
    virtual ~IStream() = default;
};

extern "C" {
/// A stream over the block `memory` (one reference). The block must outlive the stream unless
/// `deleteOnRelease` is set, in which case the last Release frees it. E_INVALIDARG for a null
/// block or output pointer.
HRESULT CreateStreamOnHGlobal(HGLOBAL memory, BOOL deleteOnRelease, IStream** stream);
}
