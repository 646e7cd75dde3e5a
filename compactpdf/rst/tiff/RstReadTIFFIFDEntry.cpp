/*
 * Decodes directory entries and fetches their values, whether these sit in the entry's four-byte
 * field or elsewhere in the storage. Reading an entry converts inline numbers and offsets from the
 * file's byte order once, element by element, so later accessors copy them out of value_field
 * without converting again. The integer list readers and the string reader share one template,
 * while rationals are read pair by pair from the entry's offset. Fetching out-of-line values moves
 * the reader, so a directory has to be read to its end before values are fetched through the same
 * reader.
 */
#include "compactpdf/rst/tiff/RstReadTIFFIFDEntry.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/tiff/RstTIFFTypes.h"

#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace {
using T = RstTIFF6Types;

// Positions of the reader are signed 32-bit, so an offset such as 0x80000000 is refused here
// instead of turning negative in the cast.
bool seek_to(RstTIFFDataInput& in, uint32_t offset) {
    if (offset > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
        return false;
    return in.seek(static_cast<int32_t>(offset)) == static_cast<int32_t>(offset);
}

// Yields a converted number: read_exact works on a whole element, unlike the raw read used for
// blocks, which needs convert() afterwards.
bool read16(RstTIFFDataInput& in, uint16_t& v) {
    v = 0;
    return in.read_exact(&v, 2);
}

bool read32(RstTIFFDataInput& in, uint32_t& v) {
    v = 0;
    return in.read_exact(&v, 4);
}

enum class Source { U8, U16, U32, S8, S16, S32, None };

// RATIONAL, FLOAT and DOUBLE give None although rst_tiff_type_size knows their sizes: a directory
// may hold such entries, but the integer list readers refuse them.
Source source_of(uint32_t type) {
    switch (type) {
    case T::TYPE_BYTE:
    case T::TYPE_ASCII:
    case T::TYPE_UNDEFINED:
        return Source::U8;
    case T::TYPE_SHORT:
        return Source::U16;
    case T::TYPE_LONG:
    case T::TYPE_IFD:
        return Source::U32;
    case T::TYPE_SBYTE:
        return Source::S8;
    case T::TYPE_SSHORT:
        return Source::S16;
    case T::TYPE_SLONG:
        return Source::S32;
    default:
        return Source::None;
    }
}

// Reads value i of the entry (inline from the field, else from the stream at its position), widened to
// 64 bits with the signedness of the source.
int64_t next_value(const RstReadTIFFIFDEntry& e, RstTIFFDataInput& in, Source s, uint32_t i) {
    const bool inl = !e.is_offset();
    switch (s) {
    case Source::U8:
    case Source::S8: {
        uint8_t b = 0;
        if (inl)
            b = e.value_field[i];
        else
            in.read_exact(&b, 1);
        return s == Source::U8 ? int64_t(b) : int64_t(static_cast<int8_t>(b));
    }
    // Two 16-bit values at most fit inline, at bytes 0 and 2 of value_field.
    case Source::U16:
    case Source::S16: {
        uint16_t v = 0;
        if (inl)
            std::memcpy(&v, e.value_field + 2 * i, 2);
        else
            read16(in, v);
        return s == Source::U16 ? int64_t(v) : int64_t(static_cast<int16_t>(v));
    }
    // The inline case needs no index: a second 32-bit value would make 8 bytes and put the entry
    // out of line.
    case Source::U32:
    case Source::S32: {
        uint32_t v = 0;
        if (inl)
            std::memcpy(&v, e.value_field, 4);
        else
            read32(in, v);
        return s == Source::U32 ? int64_t(v) : int64_t(static_cast<int32_t>(v));
    }
    case Source::None:
        break;
    }
    return 0;
}

// Value of the source type at `at`, bytes in the file's order, widened to 64 bits with the signedness of
// the source.
int64_t block_value(const RstTIFFDataInput& in, Source s, const uint8_t* at) {
    switch (s) {
    case Source::U8:
        return int64_t(at[0]);
    case Source::S8:
        return int64_t(static_cast<int8_t>(at[0]));
    case Source::U16:
    case Source::S16: {
        uint16_t v = 0;
        // convert() works in place, so it is given a copy; memcpy also means that the block
        // position need not be aligned.
        std::memcpy(&v, at, 2);
        in.convert(&v, 2);
        return s == Source::U16 ? int64_t(v) : int64_t(static_cast<int16_t>(v));
    }
    case Source::U32:
    case Source::S32: {
        uint32_t v = 0;
        std::memcpy(&v, at, 4);
        in.convert(&v, 4);
        return s == Source::U32 ? int64_t(v) : int64_t(static_cast<int32_t>(v));
    }
    case Source::None:
        break;
    }
    return 0;
}

// An unsupported type is refused before out is touched, but once out has been sized, a failed seek
// or read leaves count zero values in it. A count of 0 succeeds with an empty result.
template <class Out> bool read_values_into(const RstReadTIFFIFDEntry& e, RstTIFFDataInput& in, Out& out) {
    const Source s = source_of(e.type);
    if (s == Source::None) {
        RstEnvironment::instance()->report(nullptr, REC_UNKNOWN_ATTRIBUTE,
                                           "rst_read_tiff_ifd_entry_values() - unsupported TIFF Tag Type");
        return false;
    }
    // The values of an out-of-line entry were checked to lie inside the storage when the entry was read,
    // so the count is bounded by the file size before anything is allocated.
    try {
        out.assign(e.count, typename Out::value_type{});
    } catch (const std::exception&) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "rst_read_tiff_ifd_entry_values()");
        return false;
    }
    // Inline values were converted when the entry was read, so this path leaves the reader's
    // position alone.
    if (!e.is_offset()) {
        for (uint32_t i = 0; i < e.count; ++i)
            out[i] = static_cast<typename Out::value_type>(next_value(e, in, s, i));
        return true;
    }
    if (!seek_to(in, e.field()))
        return false;
    // The values out of line are read in one go: a large block (an ICC profile of 200 KB, the offsets of
    // a thousand strips) read a value at a time costs a read of the storage each.
    const uint32_t size = rst_tiff_type_size(e.type);
    std::vector<uint8_t> block;
    try {
        block.resize(static_cast<size_t>(e.count) * size);
    } catch (const std::exception&) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "rst_read_tiff_ifd_entry_values()");
        return false;
    }
    if (!block.empty() &&
        in.read(block.data(), static_cast<int32_t>(block.size())) != static_cast<int32_t>(block.size()))
        return false;
    // The block holds bytes as they stand in the file, value i starting at i * size: the third
    // SHORT is at byte 4 and is converted there.
    for (uint32_t i = 0; i < e.count; ++i)
        out[i] = static_cast<typename Out::value_type>(block_value(in, s, block.data() + size_t{i} * size));
    return true;
}
} // namespace

// The 0 for an unknown type matters to is_offset(): 0 times any count is not above 4, so the entry
// passes as inline and its field is not checked as an offset.
uint32_t rst_tiff_type_size(uint32_t type) {
    switch (type) {
    case T::TYPE_BYTE:
    case T::TYPE_ASCII:
    case T::TYPE_SBYTE:
    case T::TYPE_UNDEFINED:
        return 1;
    case T::TYPE_SHORT:
    case T::TYPE_SSHORT:
        return 2;
    case T::TYPE_LONG:
    case T::TYPE_SLONG:
    case T::TYPE_FLOAT:
    case T::TYPE_IFD:
        return 4;
    case T::TYPE_RATIONAL:
    case T::TYPE_SRATIONAL:
    case T::TYPE_DOUBLE:
        return 8;
    default:
        return 0;
    }
}

// Success consumes exactly 12 bytes (2 + 2 + 4 + 4) whatever the type, which lets a directory read
// its entries back to back.
bool RstReadTIFFIFDEntry::read(RstTIFFDataInput& in, bool report) {
    uint16_t t = 0;
    uint16_t ty = 0;
    uint32_t c = 0;
    bool ok = read16(in, t) && read16(in, ty) && read32(in, c);
    // is_offset() works from type and count, so the members must be filled before it is asked.
    tag = t;
    type = ty;
    count = c;
    std::memset(value_field, 0, 4);
    if (ok) {
        if (is_offset()) {
            uint32_t off = 0;
            ok = read32(in, off);
            std::memcpy(value_field, &off, 4);
            // Computed in 64 bits: a huge count or offset must not wrap into the file.
            const uint64_t bytes = uint64_t(rst_tiff_type_size(type)) * count;
            // Three LONGs at offset 100 end at 112, so a storage of 110 bytes fails the entry,
            // while one of 112 is just enough.
            if (ok && uint64_t(off) + bytes > static_cast<uint64_t>(in.size()))
                return false;
        } else if (source_of(type) == Source::U8 || source_of(type) == Source::S8) {
            // All four bytes are taken even for a smaller count, to stay in step with the next
            // entry.
            ok = in.read(value_field, 4) == 4;
        } else if (type == T::TYPE_SHORT || type == T::TYPE_SSHORT) {
            // The halves are converted one by one, since swapping them as one 32-bit number would
            // also exchange their places. With a count of 1 the second half is only padding.
            uint16_t a = 0;
            uint16_t b = 0;
            ok = read16(in, a) && read16(in, b);
            std::memcpy(value_field, &a, 2);
            std::memcpy(value_field + 2, &b, 2);
        } else {
            uint32_t v = 0;
            ok = read32(in, v);
            std::memcpy(value_field, &v, 4);
        }
    }
    if (!ok && report)
        RstEnvironment::instance()->report(nullptr, IO_ERROR, "RstReadTIFFIFDEntry::read()");
    return ok;
}

uint32_t RstReadTIFFIFDEntry::field() const {
    uint32_t v = 0;
    std::memcpy(&v, value_field, 4);
    return v;
}

// A byte 0xFF gives 255 as BYTE but 0xFFFFFFFF as SBYTE. Two SHORTs of 8 come back packed as
// 0x00080008, so lists should go through the list readers.
uint32_t RstReadTIFFIFDEntry::value() const {
    if (count >= 2 || is_offset())
        return field();
    switch (type) {
    case T::TYPE_BYTE:
    case T::TYPE_ASCII:
    case T::TYPE_UNDEFINED:
        return value_field[0];
    case T::TYPE_SBYTE:
        return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(value_field[0])));
    case T::TYPE_SHORT: {
        uint16_t v = 0;
        std::memcpy(&v, value_field, 2);
        return v;
    }
    case T::TYPE_SSHORT: {
        int16_t v = 0;
        std::memcpy(&v, value_field, 2);
        return static_cast<uint32_t>(static_cast<int32_t>(v));
    }
    default:
        return field();
    }
}

bool RstReadTIFFIFDEntry::read_values(RstTIFFDataInput& in, std::vector<RstRational>& out) const {
    // Rationals always lie out of line; the entry read has checked that count pairs fit in the storage.
    if (uint64_t(count) * 8 > static_cast<uint64_t>(in.size()) + 8) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "RstReadTIFFIFDEntry::read_values()");
        return false;
    }
    // Pairs not reached before a failure stay 0/1, so their denominator is never zero.
    out.assign(count, RstRational{0, 1});
    if (!seek_to(in, field()))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t n = 0;
        uint32_t d = 0;
        if (!read32(in, n) || !read32(in, d))
            return false;
        out[i] = RstRational{n, d};
    }
    return true;
}

bool read_bytes(const RstReadTIFFIFDEntry& e, RstTIFFDataInput& in, std::vector<uint8_t>& out) {
    return read_values_into(e, in, out);
}

// A LONG of 70000 arrives here as 4464, its low 16 bits; callers that need the full range use
// read_longs.
bool read_shorts(const RstReadTIFFIFDEntry& e, RstTIFFDataInput& in, std::vector<uint16_t>& out) {
    return read_values_into(e, in, out);
}

bool read_longs(const RstReadTIFFIFDEntry& e, RstTIFFDataInput& in, std::vector<uint32_t>& out) {
    return read_values_into(e, in, out);
}

bool read_string(const RstReadTIFFIFDEntry& e, RstTIFFDataInput& in, std::string& out) {
    // Reading into a local keeps out unchanged on failure. Of "ab" followed by two NULs, one NUL
    // stays in the result.
    std::string s;
    if (!read_values_into(e, in, s))
        return false;
    if (!s.empty() && s.back() == '\0')
        s.pop_back();
    out = s;
    return true;
}

// Takes the first pair whatever the count, and sets out only when both halves were read.
bool read_rational(const RstReadTIFFIFDEntry& e, RstTIFFDataInput& in, RstRational& out) {
    if (!seek_to(in, e.field()))
        return false;
    uint32_t n = 0;
    uint32_t d = 0;
    if (!read32(in, n) || !read32(in, d))
        return false;
    out = RstRational{n, d};
    return true;
}
