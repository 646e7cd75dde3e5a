#pragma once

#include <cstdint>

#include "compactpdf/rst/framework/InputStorage.h"

/// An input storage over a byte range in memory, read in place or from a copy it owns.
class ByteArrayInputStorage : public InputStorage {
public:
    /// Caller bytes to be copied into a block the storage owns.
    struct Copy {
        const void* data;
        int32_t length;
    };

    /// Reads the caller's length bytes at data in place; the caller keeps them alive.
    /// A negative length is taken as 0.
    ByteArrayInputStorage(const void* data, int32_t length);
    /// Reads the caller's range [first, end) in place.
    ByteArrayInputStorage(const void* first, const void* end);
    /// Copies the bytes into a new block that the storage owns and frees. When the copy cannot be
    /// allocated the storage is bad.
    explicit ByteArrayInputStorage(Copy bytes);
    ~ByteArrayInputStorage() override;

    ByteArrayInputStorage(const ByteArrayInputStorage&) = delete;
    ByteArrayInputStorage& operator=(const ByteArrayInputStorage&) = delete;

    bool bad() const override;
    void close() override;
    int get() override;
    int32_t read(void* buf, int32_t n) override;
    int32_t skip(int32_t n) override;
    int32_t tell() override;
    int32_t move(int32_t d) override;
    int32_t size() override;
    bool rewind() override;
    bool to_end() override;
    int32_t seek(int32_t pos) override;
    int32_t seek_from_end(int32_t d) override;

private:
    struct OwnedCopy {
        unsigned char* data = nullptr;
        int32_t length = 0;
        bool owns = false;
    };

    const unsigned char* m_current = nullptr;
    const unsigned char* m_first = nullptr;
    const unsigned char* m_end = nullptr;
    OwnedCopy m_copy;
};
