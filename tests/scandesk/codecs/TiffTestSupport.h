/*
 * Parses the directories of little-endian TIFF bytes so that tests can compare tags, offsets and
 * values. ReadAllIfds follows the chain from the header, ReadIfd turns one directory into entries,
 * and Values fetches what an entry holds, inline or elsewhere in the file.
 */
#pragma once
// A minimal reader of the little-endian TIFF files our builder writes, for checking layouts.

#include <cstdint>
#include <map>
#include <vector>

#include "tests/scandesk/codecs/CodecTestSupport.h"

namespace codec_test {

struct IfdEntry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    uint32_t field = 0; // the 4-byte value field as a LONG
    // File offset of the value field itself, needed for values stored inline.
    size_t fieldPosition = 0;
};

struct Ifd {
    size_t position = 0;
    std::map<uint16_t, IfdEntry> entries;
    std::vector<uint16_t> order;
    uint32_t next = 0;
};

inline Ifd ReadIfd(const Bytes& file, size_t position) {
    Ifd ifd;
    ifd.position = position;
    const uint16_t count = U16(file, position);
    for (uint16_t i = 0; i < count; ++i) {
        const size_t at = position + 2 + 12u * i;
        IfdEntry entry{U16(file, at), U16(file, at + 2), U32(file, at + 4), U32(file, at + 8), at + 8};
        // A repeated tag overwrites its map entry but still appears twice in order.
        ifd.entries[entry.tag] = entry;
        ifd.order.push_back(entry.tag);
    }
    ifd.next = U32(file, position + 2 + 12u * count);
    return ifd;
}

/// The entry's values widened to 32 bits (RATIONAL: numerator, denominator pairs).
inline std::vector<uint32_t> Values(const Bytes& file, const IfdEntry& entry) {
    std::vector<uint32_t> values;
    const size_t size = entry.type == 3 ? 2 : entry.type == 5 ? 8 : 4;
    // Two SHORTs take 4 bytes and are read from the field; three take 6, so the field is their
    // offset.
    const bool inlineField = size * entry.count <= 4;
    const size_t base = inlineField ? entry.fieldPosition : entry.field;
    for (uint32_t i = 0; i < entry.count; ++i) {
        if (entry.type == 3) {
            values.push_back(U16(file, base + 2 * i));
        } else if (entry.type == 5) {
            values.push_back(U32(file, base + 8 * i));
            values.push_back(U32(file, base + 8 * i + 4));
        } else {
            values.push_back(U32(file, base + 4 * i));
        }
    }
    return values;
}

inline std::vector<Ifd> ReadAllIfds(const Bytes& file) {
    std::vector<Ifd> ifds;
    // The limit of 100 ends the walk if a next offset points back into the chain.
    for (uint32_t at = U32(file, 4); at != 0 && ifds.size() < 100; at = ifds.back().next) {
        ifds.push_back(ReadIfd(file, at));
    }
    return ifds;
}

} // namespace codec_test
