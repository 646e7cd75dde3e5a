#pragma once

#include <cstddef>
#include <cstring>
#include <memory>

/// A square block of N x N values, row by row, that owns its data.
template <class T, int N> class RstBlock {
public:
    RstBlock() : data(new T[N * N]()), owns_data(true) {}
    RstBlock(const RstBlock& other) : data(new T[N * N]), owns_data(true) {
        std::memcpy(data, other.data, sizeof(T) * N * N);
    }
    RstBlock& operator=(const RstBlock& other) {
        if (this != &other) {
            std::memcpy(data, other.data, sizeof(T) * N * N);
        }
        return *this;
    }
    virtual ~RstBlock() {
        if (owns_data) {
            delete[] data;
        }
    }

    T& at(int row, int column) { return data[row * N + column]; }
    const T& at(int row, int column) const { return data[row * N + column]; }

    T* data;
    bool owns_data;
};
