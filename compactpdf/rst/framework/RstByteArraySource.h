#pragma once

#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/framework/RstByteArray.h"

#include <cstdint>
#include <memory>

/// Caller memory a reader is made over: either bytes read in place (the caller keeps them alive while the
/// reader lives) or a caller's RstByteArray, whose bytes are copied into a storage that owns the copy.
class RstByteArraySource {
public:
    /// size bytes at data, read in place.
    static RstByteArraySource in_place(const void* data, int32_t size) { return {data, size, false}; }
    /// A copy of the array's bytes.
    static RstByteArraySource copy_of(const RstByteArray& array) { return {array.data, array.size, true}; }

    const void* data() const { return m_data; }
    int32_t size() const { return m_size; }

    /// A new storage over the bytes; null when the copy cannot be had.
    std::unique_ptr<ByteArrayInputStorage> make_storage() const {
        std::unique_ptr<ByteArrayInputStorage> storage =
            m_copy ? std::make_unique<ByteArrayInputStorage>(ByteArrayInputStorage::Copy{m_data, m_size})
                   : std::make_unique<ByteArrayInputStorage>(m_data, m_size);
        if (storage->bad()) {
            return nullptr;
        }
        return storage;
    }

private:
    RstByteArraySource(const void* data, int32_t size, bool copy)
        : m_data(data), m_size(size), m_copy(copy) {}

    const void* m_data;
    int32_t m_size;
    bool m_copy;
};
