/*
 * Sizes, decodes and writes single TIFF directory entries. Writing takes two passes: write_entry()
 * emits the fixed-size entry and, for data too large for its field, reserves a place and stores
 * that offset in value; write_values() later goes to the offset and emits the data. The caller's
 * valuePosition runs through all entries of a directory, which keeps their reserved areas apart.
 */
#include "compactpdf/rst/tiff/RstTIFFIFDEntry.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <cstring>

namespace {

const char kEntryText[] = "RstWriteTIFFImageFileDirectory::write() - can't write IFD Entry";

bool write_u16(RstTIFFDataOutput& out, uint16_t v) {
    return out.write_exact(&v, 2);
}
bool write_u32(RstTIFFDataOutput& out, uint32_t v) {
    return out.write_exact(&v, 4);
}

} // namespace

// Gives the bytes per element, or 0 for an unknown type, so callers must not divide by the result
// unchecked.
uint32_t RstTIFFIFDEntry::type_size(uint32_t type) {
    switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
        return 1; // BYTE, ASCII, SBYTE, UNDEFINED
    case 3:
    case 8:
        return 2; // SHORT, SSHORT
    case 4:
    case 9:
    case 11:
    case 13:
        return 4; // LONG, SLONG, FLOAT, IFD
    case 5:
    case 10:
    case 12:
        return 8; // RATIONAL, SRATIONAL, DOUBLE
    default:
        return 0;
    }
}

uint32_t RstTIFFIFDEntry::value_as_int() const {
    // With several values or an offset, the field is not one small number, so it is returned
    // whole.
    if (count >= 2 || is_outside())
        return value;
    switch (type) {
    case 1:
    case 2:
    case 7:
        return value & 0xFFu;
    case 3:
        return value & 0xFFFFu;
    case 6:
        // Sign extension keeps negative values intact in the unsigned result: a byte of 0xFF
        // becomes 0xFFFFFFFF, which is -1 when cast back to a signed integer.
        return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(value & 0xFFu)));
    case 8:
        return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(value & 0xFFFFu)));
    default:
        return value;
    }
}

bool RstWriteTIFFIFDEntry::write_entry(RstTIFFDataOutput& out, uint32_t& valuePosition) {
    bool ok = write_u16(out, static_cast<uint16_t>(tag)) && write_u16(out, static_cast<uint16_t>(type)) &&
              write_u32(out, count);
    if (ok && is_outside()) {
        // Rounds up to an even offset, as TIFF requires for values: position 101 becomes 102, and
        // 8 bytes of data then move valuePosition to 110. The skipped byte is the pad that
        // write_values() has to allow for.
        const uint32_t o = (valuePosition + 1u) & ~1u;
        // From here on value is the file offset rather than the data, and write_values() relies on
        // that, so this call must come first.
        value = o;
        valuePosition = o + static_cast<uint32_t>(data_size());
        ok = write_u32(out, o);
    } else if (ok) {
        const uint8_t* src = data != nullptr ? static_cast<const uint8_t*>(data) : nullptr;
        switch (type) {
        case 1:
        case 2:
        case 6:
        case 7: {
            // Bytes are left-justified in the four-byte field and the rest stays zero. Without a
            // data pointer they come from value, lowest byte first: 0x0201 with count 2 gives 1,
            // 2, 0, 0.
            uint8_t field[4] = {0, 0, 0, 0};
            if (src != nullptr)
                std::memcpy(field, src, count);
            else
                for (uint32_t i = 0; i < count; ++i)
                    field[i] = static_cast<uint8_t>(value >> (8 * i));
            ok = out.write(field, 4) == 4;
            break;
        }
        case 3:
        case 8: {
            // A single 16-bit value takes the first half of the field; the second half is written
            // as zero so that the entry keeps its length.
            uint16_t first = static_cast<uint16_t>(value);
            uint16_t second = 0;
            if (src != nullptr) {
                if (count >= 1)
                    std::memcpy(&first, src, 2);
                if (count == 2)
                    std::memcpy(&second, src + 2, 2);
            }
            if (count == 0)
                first = 0;
            ok = write_u16(out, first) && write_u16(out, second);
            break;
        }
        case 4:
        case 9:
        case 11: {
            uint32_t v = value;
            if (src != nullptr)
                std::memcpy(&v, src, 4);
            if (count == 0)
                v = 0;
            ok = write_u32(out, v);
            break;
        }
        default:
            ok = false; // rationals, doubles, IFD and unknown types never lie inline here
        }
    }
    if (!ok)
        RstEnvironment::instance()->report(nullptr, IO_ERROR, kEntryText);
    return ok;
}

bool RstWriteTIFFIFDEntry::write_values(RstTIFFDataOutput& out) const {
    // Values may start beyond the current end (after a pad byte): grow the storage up to them.
    const int32_t size = out.size();
    bool moved;
    // With a size of 101 and values due at 102, the gap is 1: the position goes to the end and
    // skips one byte. Otherwise the place already exists and a plain seek is enough.
    if (value > static_cast<uint32_t>(size)) {
        const int32_t gap = static_cast<int32_t>(value - static_cast<uint32_t>(size));
        moved = out.to_end() && out.skip(gap) == gap;
    } else {
        moved = out.seek(static_cast<int32_t>(value)) == static_cast<int32_t>(value);
    }
    if (!moved) {
        RstEnvironment::instance()->report(nullptr, IO_ERROR,
                                           "RstWriteTIFFIFDEntry::write_values() - can't seek.");
        return false;
    }
    const uint8_t* src = static_cast<const uint8_t*>(data);
    if (src == nullptr)
        src = reinterpret_cast<const uint8_t*>(&value);
    switch (type) {
    case 3:
    case 8:
        for (uint32_t i = 0; i < count; ++i) {
            // Copied through a local because the source is a byte pointer that need not be aligned
            // for wider access.
            uint16_t v;
            std::memcpy(&v, src + 2 * i, 2);
            if (!write_u16(out, v))
                return false;
        }
        return true;
    case 4:
    case 9:
    case 11:
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t v;
            std::memcpy(&v, src + 4 * i, 4);
            if (!write_u32(out, v))
                return false;
        }
        return true;
    case 5:
    case 10:
        // A rational is a numerator and a denominator of 32 bits each, so count 3 writes six
        // words.
        for (uint32_t i = 0; i < 2 * count; ++i) {
            uint32_t v;
            std::memcpy(&v, src + 4 * i, 4);
            if (!write_u32(out, v))
                return false;
        }
        return true;
    case 1:
    case 2:
    case 6:
    case 7:
        // Single bytes have no byte order, so the block goes out in one call.
        return out.write(src, static_cast<int32_t>(count)) == static_cast<int32_t>(count);
    // DOUBLE and IFD have a size in type_size() but no case here, so they too end in this report.
    default:
        RstEnvironment::instance()->report(
            nullptr, NOT_IMPLEMENTED, "RstWriteTIFFIFDEntry::write_values() - tag value's type is unknown.");
        return false;
    }
}
