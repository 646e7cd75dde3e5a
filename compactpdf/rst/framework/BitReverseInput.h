/*
 * Reverses bits after the base class has delivered the bytes, so positions and counts are those of
 * the decorated storage.
 */
#pragma once

#include "compactpdf/rst/framework/BitReversal.h"
#include "compactpdf/rst/framework/StreamDecorator.h"

/// Delivers the bytes of the decorated storage with their bit order reversed.
template <class S = InputStorage, class Base = StreamDecorator<S>> class BitReverseInput : public Base {
public:
    explicit BitReverseInput(S* decorated) : Base(decorated) {}

    int get() override {
        const int c = Base::get();
        // A negative answer is no byte and must bypass the table, whose index runs from 0 to 255.
        return c < 0 ? c : kBitReversal[static_cast<std::size_t>(c)];
    }

    int32_t read(void* buf, int32_t n) override {
        const int32_t got = Base::read(buf, n);
        auto* bytes = static_cast<uint8_t*>(buf);
        for (int32_t i = 0; i < got; ++i)
            bytes[i] = kBitReversal[bytes[i]];
        return got;
    }
};
