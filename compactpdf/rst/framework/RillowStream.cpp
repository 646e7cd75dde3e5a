/*
 * Puts a table of C function pointers over a storage object. make_stream fills the table for one
 * direction, and its functions cast the handle back to that direction's storage type. The byte
 * order is not kept in a field: it is which get16, get32, put16 and put32 functions are installed,
 * and is_little_endian reads it back from those pointers. Operations of the opposite direction get
 * stubs that answer 0 or -1.
 */
#include "compactpdf/rst/framework/RillowStream.h"

#include "compactpdf/rst/framework/DataInput.h"
#include "compactpdf/rst/framework/DataOutput.h"
#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/OutputStorage.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <cstdint>
#include <bit>
#include <new>

namespace {

constexpr int kLittleEndian = 1;
constexpr int kBigEndian = 0;

InputStorage* input(void* h) {
    return static_cast<InputStorage*>(h);
}

OutputStorage* output(void* h) {
    return static_cast<OutputStorage*>(h);
}

/// size * count as one transfer length; -1 when it is negative or does not fit a storage.
int32_t transfer_length(int size, int count) {
    // Multiplied in 64 bits because the product can overflow int: 65536 * 65536 is 4294967296,
    // which answers -1.
    const int64_t total = int64_t{size} * count;
    return total < 0 || total > INT32_MAX ? -1 : static_cast<int32_t>(total);
}

// Input direction.

int in_read(void* buffer, int size, int count, void* h) {
    const int32_t n = transfer_length(size, count);
    if (n < 0)
        return 0;
    // With size 4 and count 3, a read of 11 of the 12 bytes answers 0, not 2.
    return input(h)->read(buffer, n) == n ? count : 0;
}

int in_write(const void*, int, int, void*) {
    return 0;
}

int in_get_byte(void* h) {
    return input(h)->get();
}

int in_put_byte(int, void*) {
    return -1;
}

template <int ByteOrder, int Bytes> int in_get(void* h) {
    DataInput<InputStorage> data(input(h), ByteOrder);
    uint32_t value = 0;
    // The bytes go to the low end of the value on either machine order.
    unsigned char bytes[4] = {};
    if (!data.read_exact(bytes, Bytes))
        return -1;
    // The bytes are taken to be in machine order by now, so the loops differ by machine and not by
    // ByteOrder: 34 12 on a little-endian machine gives 0x1234.
    if constexpr (std::endian::native == std::endian::little) {
        for (int i = Bytes - 1; i >= 0; --i)
            value = (value << 8) | bytes[i];
    } else {
        for (int i = 0; i < Bytes; ++i)
            value = (value << 8) | bytes[i];
    }
    // Two bytes are not sign-extended, so FF FF gives 65535 and not the -1 of a short read.
    return static_cast<int>(value);
}

int out_get(void*) {
    return -1;
}

// Output direction.

int out_read(void*, int, int, void*) {
    return 0;
}

int out_write(const void* buffer, int size, int count, void* h) {
    const int32_t n = transfer_length(size, count);
    if (n < 0)
        return 0;
    return output(h)->write(buffer, n) == n ? count : 0;
}

int out_get_byte(void*) {
    return -1;
}

int out_put_byte(int byte, void* h) {
    return output(h)->put(byte);
}

template <int ByteOrder, int Bytes> int out_put(int value, void* h) {
    DataOutput<OutputStorage> data(output(h), ByteOrder);
    const uint32_t v = static_cast<uint32_t>(value);
    // The low Bytes bytes of the value, in the machine's order, for write_exact to convert.
    unsigned char bytes[4] = {};
    for (int i = 0; i < Bytes; ++i) {
        // For two bytes of 0x1234, a little-endian machine shifts by 0 then 8 and stores 34 12; a
        // big-endian one shifts by 8 then 0 and stores 12 34.
        const int shift = std::endian::native == std::endian::little ? 8 * i : 8 * (Bytes - 1 - i);
        bytes[i] = static_cast<unsigned char>(v >> shift);
    }
    return data.write_exact(bytes, Bytes) ? value : -1;
}

int in_put(int, void*) {
    return -1;
}

template <class Storage> int seek_storage(void* h, int offset, int whence) {
    Storage* storage = static_cast<Storage*>(h);
    int32_t reached;
    switch (whence) {
    case 0:
        reached = storage->seek(offset);
        break;
    case 1:
        reached = storage->move(offset);
        break;
    case 2:
        reached = storage->seek_from_end(offset);
        break;
    default:
        return -1;
    }
    // The storage answers in the same terms as offset, so a clamped move shows as a mismatch: 10
    // asked and 7 moved answers -1.
    return reached == offset ? 0 : -1;
}

int in_tell(void* h) {
    return input(h)->tell();
}

int out_tell(void* h) {
    return output(h)->tell();
}

int close_stream(RillowStream* s) {
    delete s;
    return 1;
}

int answer0(...) {
    return 0;
}

int answer1(...) {
    return 1;
}

bool is_input(const RillowStream* s) {
    // The read pointer marks the direction, so a record whose read was replaced would get the
    // output accessors from set_byte_order.
    return s->read == in_read;
}

int is_little_endian(RillowStream* s) {
    // An input record is recognised by get16 and an output record by put16; the other pointer of
    // each is a stub that matches neither.
    return s->get16 == in_get<kLittleEndian, 2> || s->put16 == out_put<kLittleEndian, 2> ? 1 : 0;
}

int set_byte_order(RillowStream* s, int flag) {
    // On the first call, from make_stream, there are no accessors to compare, so the new setting
    // is answered as the previous one.
    const bool installed = s->get16 != nullptr;
    const int previous = installed ? is_little_endian(s) : (flag != 0 ? 1 : 0);
    const bool little = flag != 0;
    if (is_input(s)) {
        s->get16 = little ? in_get<kLittleEndian, 2> : in_get<kBigEndian, 2>;
        s->get32 = little ? in_get<kLittleEndian, 4> : in_get<kBigEndian, 4>;
        s->put16 = in_put;
        s->put32 = in_put;
    } else {
        s->get16 = out_get;
        s->get32 = out_get;
        s->put16 = little ? out_put<kLittleEndian, 2> : out_put<kBigEndian, 2>;
        s->put32 = little ? out_put<kLittleEndian, 4> : out_put<kBigEndian, 4>;
    }
    return previous;
}

RillowStream* make_stream(void* storage, bool inputDirection, const char* where) {
    // The empty braces null the pointers, which set_byte_order needs to recognise its first call.
    auto* s = new (std::nothrow) RillowStream{};
    if (s == nullptr) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, where);
        return nullptr;
    }
    s->handle = storage;
    if (inputDirection) {
        s->read = in_read;
        s->write = in_write;
        s->get_byte = in_get_byte;
        s->put_byte = in_put_byte;
        s->seek = seek_storage<InputStorage>;
        s->tell = in_tell;
    } else {
        s->read = out_read;
        s->write = out_write;
        s->get_byte = out_get_byte;
        s->put_byte = out_put_byte;
        s->seek = seek_storage<OutputStorage>;
        s->tell = out_tell;
    }
    s->close = close_stream;
    s->set_byte_order = set_byte_order;
    s->reserved13 = answer0;
    s->is_little_endian = is_little_endian;
    s->reserved15 = answer0;
    s->reserved16 = answer1;
    s->reserved17 = answer0;
    // Must follow the assignment of read, which is_input looks at to choose the accessors.
    s->set_byte_order(s, kBigEndian);
    return s;
}

} // namespace

RillowStream* rstCreateStreamByRillowInputStorage(InputStorage* storage) {
    if (storage == nullptr)
        return nullptr;
    // The pointer turns into void* from exactly the type that input() casts back to; from a
    // derived type the address could differ.
    return make_stream(storage, true, "rstCreateStreamByRillowInputStorage()");
}

RillowStream* rstCreateStreamByRillowOutputStorage(OutputStorage* storage) {
    if (storage == nullptr)
        return nullptr;
    return make_stream(storage, false, "rstCreateStreamByRillowOutputStorage()");
}
