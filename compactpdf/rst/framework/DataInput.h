#pragma once

#include "compactpdf/rst/framework/EndianConversion.h"
#include "compactpdf/rst/framework/StreamDecorator.h"

/// Typed reads in a file's byte order over an input stream or storage.
template <class S, class Base = StreamDecorator<S>> class DataInput : public Base, public EndianConversion {
public:
    /// byteOrder 1: the file is little-endian; any other value: big-endian.
    DataInput(S* decorated, int byteOrder) : Base(decorated) { EndianConversion::set_byte_order(byteOrder); }

    /// Reads n bytes and puts them, as one value, into the machine's order; true when all n came.
    /// Read 2 or 4 bytes into a zeroed integer of that width to get a 16- or 32-bit value.
    bool read_exact(void* buf, int32_t n) {
        const int32_t got = this->read(buf, n);
        if (n <= 0)
            return true;
        if (got != n)
            return false;
        convert(buf, n);
        return true;
    }
};
