#pragma once

#include "compactpdf/rst/framework/EndianConversion.h"
#include "compactpdf/rst/framework/StreamDecorator.h"

/// Typed writes in a file's byte order over an output storage.
template <class S, class Base = StreamDecorator<S>> class DataOutput : public Base, public EndianConversion {
public:
    /// byteOrder 1: the file is little-endian; any other value: big-endian.
    DataOutput(S* decorated, int byteOrder) : Base(decorated) { EndianConversion::set_byte_order(byteOrder); }

    /// Converts the n bytes of buf, as one value, to the file's order in place and writes them;
    /// true when all n were written (and for n <= 0).
    bool write_exact(void* buf, int32_t n) {
        if (n <= 0)
            return true;
        convert(buf, n);
        return this->write(buf, n) == n;
    }
};
