#pragma once
// A builder of small TIFF files for the TIFF image tests: a header, the pixel data at offset 8,
// then one directory and the values that do not fit its entries. StripOffsets values are given
// relative to the pixel data and moved to their place by the builder.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tiff_test {

using Bytes = std::vector<uint8_t>;

enum : uint16_t { kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5 };

struct Entry {
    uint16_t tag;
    uint16_t type;
    std::vector<uint32_t> values; // RATIONAL: numerator, denominator pairs; ASCII/BYTE: one per byte
};

class TiffFileBuilder {
public:
    explicit TiffFileBuilder(bool bigEndian = false) : big_(bigEndian) {}

    Bytes Build(std::vector<Entry> entries, const Bytes& pixels) const {
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
        Bytes out;
        out.push_back(big_ ? 'M' : 'I');
        out.push_back(big_ ? 'M' : 'I');
        Put(out, 42, 2);
        const uint32_t ifd = static_cast<uint32_t>((8 + pixels.size() + 1) & ~size_t{1});
        Put(out, ifd, 4);
        out.insert(out.end(), pixels.begin(), pixels.end());
        out.resize(ifd, 0);
        Put(out, static_cast<uint32_t>(entries.size()), 2);
        uint32_t data = ifd + 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
        Bytes values;
        for (const Entry& e : entries) {
            std::vector<uint32_t> v = e.values;
            if (e.tag == 273)
                for (uint32_t& offset : v)
                    offset += 8;
            const uint32_t size = e.type == kShort ? 2 : e.type == kLong ? 4 : e.type == kRational ? 4 : 1;
            const uint32_t count =
                e.type == kRational ? static_cast<uint32_t>(v.size() / 2) : static_cast<uint32_t>(v.size());
            Put(out, e.tag, 2);
            Put(out, e.type, 2);
            Put(out, count, 4);
            Bytes field;
            for (uint32_t x : v)
                Put(field, x, size);
            if (field.size() <= 4) {
                field.resize(4, 0);
                out.insert(out.end(), field.begin(), field.end());
            } else {
                Put(out, data + static_cast<uint32_t>(values.size()), 4);
                values.insert(values.end(), field.begin(), field.end());
                if (values.size() % 2 != 0)
                    values.push_back(0);
            }
        }
        Put(out, 0, 4);
        out.insert(out.end(), values.begin(), values.end());
        return out;
    }

private:
    void Put(Bytes& out, uint32_t v, uint32_t size) const {
        for (uint32_t i = 0; i < size; ++i) {
            const uint32_t shift = big_ ? 8 * (size - 1 - i) : 8 * i;
            out.push_back(static_cast<uint8_t>(v >> shift));
        }
    }
    bool big_;
};

/// The entries of an uncompressed single-strip page.
inline std::vector<Entry> PageEntries(uint32_t width, uint32_t height, uint16_t bits, uint16_t samples,
                                      uint16_t photometric, uint32_t stripBytes) {
    return {
        {256, kLong, {width}},
        {257, kLong, {height}},
        {258, kShort, std::vector<uint32_t>(samples, bits)},
        {259, kShort, {1}},
        {262, kShort, {photometric}},
        {273, kLong, {0}},
        {277, kShort, {samples}},
        {278, kLong, {height}},
        {279, kLong, {stripBytes}},
        {282, kRational, {300, 1}},
        {283, kRational, {300, 1}},
        {296, kShort, {2}},
    };
}

/// Replaces (or adds) the entry of the tag; an empty value list removes it.
inline std::vector<Entry> With(std::vector<Entry> entries, Entry entry) {
    entries.erase(
        std::remove_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.tag == entry.tag; }),
        entries.end());
    if (!entry.values.empty())
        entries.push_back(entry);
    return entries;
}

} // namespace tiff_test
