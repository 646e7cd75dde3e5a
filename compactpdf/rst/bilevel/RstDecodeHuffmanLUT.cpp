#include "compactpdf/rst/bilevel/RstDecodeHuffmanLUT.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <cstdint>
#include <new>

RstDecodeHuffmanLUT::RstDecodeHuffmanLUT(unsigned width, const RstHuffmanTable& table, int32_t invalid)
    : lookup_bits(width) {
    const size_t slots = size_t(1) << width;
    auto fits = [](int32_t symbol) { return symbol >= INT16_MIN && symbol <= INT16_MAX; };
    bool representable = fits(invalid) && width <= 16;
    for (int32_t i = 0; i < table.size(); ++i) {
        representable = representable && fits(table.entry(i).symbol);
    }
    if (!representable) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM,
                                           "RstDecodeHuffmanLUT::RstDecodeHuffmanLUT()");
        return;
    }
    try {
        entries.assign(slots, Entry{0, static_cast<int16_t>(invalid)});
    } catch (const std::bad_alloc&) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY,
                                           "RstDecodeHuffmanLUT::RstDecodeHuffmanLUT()");
        return;
    }
    // Each code goes to the slot of its bits left-aligned in the window (a code longer than the window
    // to the slot of its leading bits); a later code overwrites an earlier one in the same slot.
    const int32_t w = static_cast<int32_t>(width);
    for (int32_t i = 0; i < table.size(); ++i) {
        const RstHuffmanCode& c = table.entry(i);
        if (c.length <= 0) {
            continue;
        }
        const uint32_t code = static_cast<uint32_t>(c.code);
        const size_t slot = c.length <= w ? code << (w - c.length) : code >> (c.length - w);
        if (slot < slots) {
            entries[slot] = Entry{static_cast<uint16_t>(c.length), static_cast<int16_t>(c.symbol)};
        }
    }
    // Fill the slots that a shorter code covers: every window whose leading bits are the code.
    bool remembered = false;
    size_t start = 0;
    Entry code{0, static_cast<int16_t>(invalid)};
    const size_t windowMask = slots - 1;
    for (size_t slot = 0; slot < slots; ++slot) {
        Entry& e = entries[slot];
        if (e.symbol == invalid) {
            if (remembered &&
                (slot & ((~size_t(0) << (w - static_cast<int32_t>(code.length))) & windowMask)) == start) {
                e = code;
            }
        } else if (e.length < width) {
            remembered = true;
            start = slot;
            code = e;
        }
    }
    try {
        first_level.assign(size_t{1} << kFirstLevelWidth, Entry{kLonger, 0});
    } catch (const std::bad_alloc&) {
        entries.clear();
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY,
                                           "RstDecodeHuffmanLUT::RstDecodeHuffmanLUT()");
        return;
    }
    // A table narrower than the first level is widened: each window fills the slots that start with it.
    // A wider one gives a slot the entry all its windows share, when that is a code that fits.
    for (size_t slot = 0; slot < first_level.size(); ++slot) {
        if (width <= kFirstLevelWidth) {
            const Entry e = entries[slot >> (kFirstLevelWidth - width)];
            if (e.length <= width) {
                first_level[slot] = e;
            }
            continue;
        }
        const size_t span = size_t{1} << (width - kFirstLevelWidth);
        const Entry first = entries[slot * span];
        bool shared = first.length <= kFirstLevelWidth;
        for (size_t i = 1; shared && i < span; ++i) {
            const Entry e = entries[slot * span + i];
            shared = e.length == first.length && e.symbol == first.symbol;
        }
        if (shared) {
            first_level[slot] = first;
        }
    }
}
