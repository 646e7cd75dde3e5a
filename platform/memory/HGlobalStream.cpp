// Streams over global-memory blocks.

#include "platform/memory/objidl.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/memory/memory.h"

namespace {

// Holds the handle, not a pointer, and looks up size and address on each read. A block resized
// between reads is therefore seen at its new size and place.
class HGlobalStream final : public IStream {
public:
    HGlobalStream(HGLOBAL memory, bool deleteOnRelease)
        : memory_(memory), deleteOnRelease_(deleteOnRelease) {}

    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        // The result is kept in a local because the members are gone after the delete.
        ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT Read(void* buffer, ULONG count, ULONG* read) override {
        if (read != nullptr)
            *read = 0;
        if (buffer == nullptr && count > 0)
            return E_INVALIDARG;
        uint64_t size = Size();
        // Seek may leave the position past the end, where the unsigned subtraction would wrap;
        // such a read gets 0 bytes. With size 10 and position 8, a read of 4 copies 2 and answers
        // S_FALSE.
        uint64_t n = position_ < size ? std::min<uint64_t>(count, size - position_) : 0;
        if (n > 0) {
            auto* bytes = static_cast<const unsigned char*>(GlobalLock(memory_));
            if (bytes == nullptr)
                return E_INVALIDARG;
            std::memcpy(buffer, bytes + position_, n);
            GlobalUnlock(memory_);
            position_ += n;
        }
        if (read != nullptr)
            *read = static_cast<ULONG>(n);
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Seek(int64_t move, DWORD origin, uint64_t* newPosition) override {
        int64_t base = 0;
        switch (origin) {
        case STREAM_SEEK_SET:
            base = 0;
            break;
        case STREAM_SEEK_CUR:
            base = static_cast<int64_t>(position_);
            break;
        case STREAM_SEEK_END:
            base = static_cast<int64_t>(Size());
            break;
        default:
            return STG_E_INVALIDFUNCTION;
        }
        // A refused move leaves the position as it was. From the end of 10 bytes, -4 gives 6 and
        // -11 fails.
        if (base + move < 0)
            return STG_E_INVALIDFUNCTION;
        position_ = static_cast<uint64_t>(base + move);
        if (newPosition != nullptr)
            *newPosition = position_;
        return S_OK;
    }
    uint64_t Size() const override { return GlobalSize(memory_); }

private:
    ~HGlobalStream() override {
        if (deleteOnRelease_)
            GlobalFree(memory_);
    }

    HGLOBAL memory_;
    bool deleteOnRelease_;
    uint64_t position_ = 0;
    // Starts at 1 for the creator, who needs one Release and no AddRef.
    std::atomic<ULONG> references_{1};
};

} // namespace

// The handle is only checked for null; an unknown one gives a stream of size 0.
HRESULT CreateStreamOnHGlobal(HGLOBAL memory, BOOL deleteOnRelease, IStream** stream) {
    if (stream == nullptr)
        return E_INVALIDARG;
    *stream = nullptr;
    if (memory == nullptr)
        return E_INVALIDARG;
    *stream = new HGlobalStream(memory, deleteOnRelease != FALSE);
    return S_OK;
}
