#pragma once

#include <cstdint>

#include "compactpdf/rst/framework/OutputStorage.h"

/// An output storage over a fixed byte range of the caller; its size is the capacity whatever was
/// written. A full storage answers -1 to put and cuts write and skip at its end.
class ByteArrayOutputStorage : public OutputStorage {
public:
    /// Writes into the caller's bytes [data, data + length); the caller keeps them alive.
    ByteArrayOutputStorage(void* data, int32_t length);

    bool bad() const override;
    void close() override;
    int put(int byte) override;
    int32_t write(const void* buf, int32_t n) override;
    int32_t skip(int32_t n) override;
    int32_t tell() override;
    int32_t size() override;
    bool rewind() override;
    bool to_end() override;
    int32_t move(int32_t d) override;
    int32_t seek(int32_t pos) override;
    int32_t seek_from_end(int32_t d) override;
    /// An input storage over the whole capacity, reading the caller's bytes in place; this storage is closed.
    std::unique_ptr<InputStorage> to_input_storage() override;

private:
    unsigned char* m_current = nullptr;
    unsigned char* m_first = nullptr;
    unsigned char* m_end = nullptr;
};
