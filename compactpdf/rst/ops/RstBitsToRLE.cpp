#include "compactpdf/rst/ops/RstBitsToRLE.h"

#include "compactpdf/rst/framework/RstRLELine.h"

#include <cstring>

namespace {

// Big-endian load: pixel 0 of the eight bytes lands in the most significant bit.
inline uint64_t load_be64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_bswap64(v);
}

struct RunWriter {
    RstRLERun* out;
    int32_t count = 0;
    bool open = false;
    int32_t start = 0;

    // Emits the transitions of the 64 pixels of word, the first at column col.
    inline void scan(uint64_t word, int32_t col) {
        if (word == (open ? ~uint64_t(0) : uint64_t(0))) {
            return; // blank stretch outside a run, or solid stretch inside one
        }
        int pos = 0;
        while (pos < 64) {
            const uint64_t differ = (open ? ~word : word) & (~uint64_t(0) >> pos);
            if (differ == 0) {
                return;
            }
            pos = __builtin_clzll(differ);
            if (open) {
                out[count++] = RstRLERun{start, col + pos - 1};
            } else {
                start = col + pos;
            }
            open = !open;
        }
    }
};

} // namespace

void RstBitsToRLE::set_width(int32_t w) {
    width = w < 0 ? 0 : w;
    const int32_t bytes = (width + 7) / 8;
    word_bits = (bytes / 4) * 32;
    tail_bits = width % 8;
    leftover_bytes = bytes % 4;
    last_byte_mask = tail_bits == 0 ? uint8_t(0xFF) : static_cast<uint8_t>(0xFF << (8 - tail_bits));
    last_byte_index = bytes - 1;
}

int32_t RstBitsToRLE::convert(const uint8_t* line, void* runs) const {
    RunWriter writer{static_cast<RstRLERun*>(runs)};
    const int32_t bytes = last_byte_index + 1;
    if (bytes > 0) {
        // Every whole 8-byte word before the one that holds the last byte, then that last part,
        // copied into a zeroed word with the bits beyond the width cleared.
        const int32_t wholeWords = (bytes - 1) / 8;
        for (int32_t i = 0; i < wholeWords; ++i) {
            writer.scan(load_be64(line + 8 * i), 64 * i);
        }
        uint8_t tail[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        const int32_t tailBytes = bytes - 8 * wholeWords;
        std::memcpy(tail, line + 8 * wholeWords, static_cast<size_t>(tailBytes));
        tail[tailBytes - 1] &= last_byte_mask;
        writer.scan(load_be64(tail), 64 * wholeWords);
        if (writer.open) {
            writer.out[writer.count++] = RstRLERun{writer.start, width - 1};
        }
    }
    writer.out[writer.count] = RstRLERun{-1, -1};
    return 8 * (writer.count + 1);
}
