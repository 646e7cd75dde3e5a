#pragma once

#include "compactpdf/rst/framework/InputStorage.h"

/// A storage of no bytes that is never bad; the end sentinel of ConsecutiveInputStorage.
class EmptyInputStorage : public InputStorage {
public:
    bool bad() const override { return false; }
    void close() override {}
    int get() override { return -1; }
    int32_t read(void*, int32_t) override { return 0; }
    int32_t skip(int32_t) override { return 0; }
    int32_t tell() override { return 0; }
    int32_t move(int32_t) override { return 0; }
    int32_t size() override { return 0; }
    bool rewind() override { return true; }
    bool to_end() override { return true; }
    int32_t seek(int32_t) override { return 0; }
    int32_t seek_from_end(int32_t) override { return 0; }
};
