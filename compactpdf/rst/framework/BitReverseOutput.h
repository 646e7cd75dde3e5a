#pragma once

#include "compactpdf/rst/framework/BitReversal.h"
#include "compactpdf/rst/framework/StreamDecorator.h"

/// Stores bytes into the decorated storage with their bit order reversed; the caller's buffer is left alone.
template <class S = OutputStorage, class Base = StreamDecorator<S>> class BitReverseOutput : public Base {
public:
    explicit BitReverseOutput(S* decorated) : Base(decorated) {}

    int put(int byte) override { return Base::put(kBitReversal[static_cast<uint8_t>(byte)]); }

    /// Puts each byte in turn, stopping at the first that is not stored; answers the count put.
    int32_t write(const void* buf, int32_t n) override {
        const auto* bytes = static_cast<const uint8_t*>(buf);
        int32_t done = 0;
        while (done < n && put(bytes[done]) != -1)
            ++done;
        return done;
    }
};
