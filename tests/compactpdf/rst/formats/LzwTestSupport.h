#pragma once

// An LZW encoder and a code packer for the tests of the shared LZW decoder and the GIF reader: GIF code
// (LSB first, width growing at 2^width) and TIFF code (MSB first by default, width growing one code early).

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace lzwtest {

enum class Variant { GIF, TIFF };

/// Packs codes of the given widths into bytes, least or most significant bit first.
inline std::vector<uint8_t> pack(const std::vector<std::pair<int, int>>& codes, bool lsbFirst) {
    std::vector<uint8_t> out;
    uint64_t acc = 0;
    int bits = 0;
    for (const auto& [code, width] : codes) {
        if (lsbFirst) {
            acc |= static_cast<uint64_t>(code) << bits;
            bits += width;
            while (bits >= 8) {
                out.push_back(static_cast<uint8_t>(acc));
                acc >>= 8;
                bits -= 8;
            }
        } else {
            acc = (acc << width) | static_cast<uint64_t>(code);
            bits += width;
            while (bits >= 8) {
                out.push_back(static_cast<uint8_t>(acc >> (bits - 8)));
                bits -= 8;
            }
        }
    }
    if (bits > 0)
        out.push_back(static_cast<uint8_t>(lsbFirst ? acc : acc << (8 - bits)));
    return out;
}

struct EncodeOptions {
    Variant variant = Variant::GIF;
    int minCodeSize = 8;
    bool lsbFirst = true;
    /// Emit a clear code when the table fills; false keeps coding with the full table (a deferred clear).
    bool clearWhenFull = true;
};

/// The codes (with their widths) of data; every byte must be below 2^minCodeSize.
inline std::vector<std::pair<int, int>> encode_codes(const std::vector<uint8_t>& data,
                                                     const EncodeOptions& o) {
    const int clear = 1 << o.minCodeSize;
    const int initialWidth = o.minCodeSize == 1 ? 3 : o.minCodeSize + 1;
    // The encoder is one entry ahead of the decoder: it switches width when the decoder will have added the
    // entry it is defining now.
    const int early = o.variant == Variant::TIFF ? 1 : 0;
    const int limit = o.variant == Variant::TIFF ? 4094 : 4096;
    std::vector<std::pair<int, int>> codes;
    int width = initialWidth;
    std::map<std::pair<int, uint8_t>, int> table;
    int next = clear + 2;
    codes.push_back({clear, width});
    int w = -1;
    for (uint8_t c : data) {
        if (w < 0) {
            w = c;
            continue;
        }
        const auto found = table.find({w, c});
        if (found != table.end()) {
            w = found->second;
            continue;
        }
        codes.push_back({w, width});
        if (next < limit) {
            table[{w, c}] = next++;
            if (next + early > (1 << width) && width < 12)
                ++width;
        } else if (o.clearWhenFull) {
            codes.push_back({clear, width});
            table.clear();
            next = clear + 2;
            width = initialWidth;
        }
        w = c;
    }
    if (w >= 0)
        codes.push_back({w, width});
    // The decoder adds an entry for the last code too, which may widen the end code.
    if (w >= 0 && codes.size() > 2 && next < limit && next + 1 + early > (1 << width) && width < 12)
        ++width;
    codes.push_back({clear + 1, width});
    return codes;
}

inline std::vector<uint8_t> encode(const std::vector<uint8_t>& data, const EncodeOptions& o) {
    return pack(encode_codes(data, o), o.lsbFirst);
}

/// Wraps code in GIF data sub-blocks (at most 255 bytes each) ended by a zero length.
inline std::vector<uint8_t> sub_blocks(const std::vector<uint8_t>& code, size_t blockSize = 255) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < code.size(); i += blockSize) {
        const size_t n = std::min(blockSize, code.size() - i);
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), code.begin() + static_cast<long>(i), code.begin() + static_cast<long>(i + n));
    }
    out.push_back(0);
    return out;
}

} // namespace lzwtest
