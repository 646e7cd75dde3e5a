/*
 * Decodes LZW data one image line at a time. The factory checks its arguments, sets up an empty
 * code table and decodes past the lines before firstLine; lzw_read then draws one line per call
 * through fill. fill empties a stack of decoded bytes and, when that runs dry, has decode_string
 * turn the next code into a string, with next_code and next_byte supplying bits and bytes beneath
 * it. All state sits in one LZWDecoder, so lines come in stream order only, and data that has
 * ended stays ended.
 */
#include "compactpdf/rst/formats/LZWDecoderStage.h"

#include "compactpdf/rst/framework/RstStatus.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int kTableSize = 4096;
constexpr int kMaxWidth = 12;

enum class LZWResult { STRING, ENDED };

struct LZWDecoder {
    // Must stay the first member: the stage is handed out as &head, and the callbacks cast that
    // pointer back to the whole LZWDecoder.
    VantleStage head{};
    RillowStream* stream = nullptr;
    VantleImageInfo info{};
    int32_t lines = 0;
    int32_t delivered = 0;
    int32_t lineBytes = 0;
    LZWVariant variant = LZWVariant::GIF;
    bool lsbFirst = true;

    // Byte source: GIF sub-block buffer (block bytes and read position).
    uint8_t block[255] = {};
    int blockLength = 0;
    int blockPos = 0;
    bool bytesEnded = false;

    // Bit reader.
    uint32_t bits = 0;
    // Count of unread bits in bits. next_code refills only while this is below width, so it peaks
    // at 11 + 8 = 19 and the 32-bit word never loses an unread bit.
    int bitCount = 0;

    // Codes.
    int clearCode = 0;
    int endCode = 0;
    int initialWidth = 0;
    int width = 0;
    int nextFree = 0;
    int growthCode = 0;
    // -1 from a clear until the next root code; decode_string uses it to know that there is no
    // string to extend yet.
    int previous = -1;
    bool ended = false;

    uint16_t prefix[kTableSize] = {};
    uint8_t suffix[kTableSize] = {};

    // Decoded bytes of the current string, last byte at the bottom: popped from the back.
    std::vector<uint8_t> stack;

    int growth_for(int w) const { return variant == LZWVariant::TIFF ? (1 << w) - 1 : (1 << w); }

    // The old prefix and suffix entries are left in place. They cannot be reached, since
    // decode_string refuses codes above nextFree and each entry is rewritten before nextFree
    // passes it.
    void clear_table() {
        width = initialWidth;
        growthCode = growth_for(width);
        nextFree = clearCode + 2;
        previous = -1;
    }

    // The next code byte, or -1 at the end of the bytes.
    int next_byte() {
        if (bytesEnded)
            return -1;
        if (variant == LZWVariant::TIFF) {
            const int b = stream->get_byte(stream->handle);
            bytesEnded = b < 0;
            return b;
        }
        if (blockPos >= blockLength) {
            // A code may straddle two sub-blocks: its first bits wait in the bit reader while
            // block is refilled. A length byte is at most 255, so the block always fits the
            // buffer.
            const int length = stream->get_byte(stream->handle);
            // A zero length is the block terminator: the image data ends there.
            if (length <= 0 || stream->read(block, length, 1, stream->handle) != 1) {
                bytesEnded = true;
                return -1;
            }
            blockLength = length;
            blockPos = 0;
        }
        return block[blockPos++];
    }

    // The next code of the current width, or -1 when the bytes run out first.
    int next_code() {
        while (bitCount < width) {
            const int b = next_byte();
            if (b < 0)
                return -1;
            if (lsbFirst)
                bits |= static_cast<uint32_t>(b) << bitCount;
            else
                bits = (bits << 8) | static_cast<uint32_t>(b);
            bitCount += 8;
        }
        const uint32_t mask = (1u << width) - 1;
        int code;
        if (lsbFirst) {
            code = static_cast<int>(bits & mask);
            bits >>= width;
        } else {
            // In this order the bits already used stay above bitCount in the word, so the shift
            // brings the wanted code down and the mask cuts the stale ones off.
            code = static_cast<int>((bits >> (bitCount - width)) & mask);
        }
        bitCount -= width;
        return code;
    }

    // Pushes the string of code (a defined table entry) and answers its first byte.
    uint8_t push_string(int code) {
        // Ends because an entry's prefix is always a lower code than the entry itself. The last
        // byte of the string is pushed first, so popping gives the string in reading order.
        while (code >= clearCode) {
            stack.push_back(suffix[code]);
            code = prefix[code];
        }
        stack.push_back(static_cast<uint8_t>(code));
        return static_cast<uint8_t>(code);
    }

    // Decodes one code string onto the (empty) stack.
    LZWResult decode_string() {
        while (!ended) {
            const int code = next_code();
            if (code < 0 || code == endCode) {
                ended = true;
                break;
            }
            if (code == clearCode) {
                clear_table();
                continue;
            }
            if (previous < 0) {
                // The first code after a clear must be a root.
                if (code >= clearCode) {
                    ended = true;
                    break;
                }
                stack.push_back(static_cast<uint8_t>(code));
                // No table entry is made here, as there is no earlier string to extend; nextFree
                // therefore stays at clearCode + 2 until the second code.
                previous = code;
                return LZWResult::STRING;
            }
            if (code > nextFree || (code == nextFree && nextFree >= kTableSize)) {
                ended = true;
                break;
            }
            uint8_t first;
            if (code == nextFree) {
                // Not yet in the table: the previous string followed by its own first byte.
                stack.push_back(0);
                first = push_string(previous);
                // The stack was empty on entry, so front() is the placeholder and is popped last.
                // With clear code 4, the codes 4, 1, 6 give byte 1 and then, as 6 is nextFree,
                // bytes 1 1; entry 6 becomes prefix 1, suffix 1.
                stack.front() = first;
            } else {
                first = push_string(code);
            }
            if (nextFree < kTableSize) {
                prefix[nextFree] = static_cast<uint16_t>(previous);
                suffix[nextFree] = first;
                ++nextFree;
                // Tested after the entry is added, so the very next code is read at the new width.
                // From 9 bits, GIF widens when nextFree becomes 512 and TIFF when it becomes 511.
                if (nextFree == growthCode && width < kMaxWidth) {
                    ++width;
                    growthCode = growth_for(width);
                }
            }
            previous = code;
            return LZWResult::STRING;
        }
        return LZWResult::ENDED;
    }

    // Fills out with n decoded bytes; false when the data ends first.
    bool fill(uint8_t* out, int32_t n) {
        int32_t i = 0;
        while (i < n) {
            // A string may run past the end of a line; what is left on the stack opens the next
            // one, so decoding resumes only once it is empty.
            if (stack.empty()) {
                if (decode_string() == LZWResult::ENDED)
                    return false;
            }
            while (!stack.empty() && i < n) {
                out[i++] = stack.back();
                stack.pop_back();
            }
        }
        return true;
    }
};

int32_t lzw_info(VantleStage* stage, void* arg) {
    auto* s = reinterpret_cast<LZWDecoder*>(stage);
    if (arg == nullptr)
        return INVALID_PARAM;
    auto* out = static_cast<VantleImageInfo*>(arg);
    *out = s->info;
    out->height = s->lines;
    return RST_TRUE;
}

int32_t lzw_read(VantleStage* stage, void* arg) {
    auto* s = reinterpret_cast<LZWDecoder*>(stage);
    if (arg == nullptr)
        return INVALID_PARAM;
    if (s->delivered >= s->lines)
        return RST_FALSE;
    if (!s->fill(static_cast<uint8_t*>(arg), s->lineBytes))
        return INVALID_DATA;
    // Counted only after a complete line, so a read that failed does not use up a line.
    ++s->delivered;
    return RST_TRUE;
}

int32_t lzw_free(VantleStage* stage) {
    if (stage == nullptr)
        return INVALID_PARAM;
    delete reinterpret_cast<LZWDecoder*>(stage);
    return RST_TRUE;
}

} // namespace

VantleStage* rstCreateLZWDecoder(RillowStream* stream, int32_t firstLine, int32_t lineCount,
                                 const VantleImageInfo& info, int32_t lineBytes, int32_t minCodeSize,
                                 LZWVariant variant, LZWBitOrder bitOrder) {
    if (stream == nullptr || firstLine < 0 || lineCount <= 0 || info.height <= 0)
        return rstCreateStatusStage(INVALID_PARAM);
    if (minCodeSize < 1 || minCodeSize > 8 || lineBytes <= 0)
        return rstCreateStatusStage(INVALID_DATA);
    auto* s = new (std::nothrow) LZWDecoder;
    if (s == nullptr)
        return rstCreateStatusStage(NOT_ENOUGH_MEMORY);
    s->head.status = RST_TRUE;
    s->head.callback1 = lzw_info;
    s->head.callback2 = lzw_read;
    s->head.callback3 = lzw_free;
    s->stream = stream;
    s->info = info;
    if (firstLine >= info.height)
        firstLine = info.height - 1;
    s->lines = lineCount < info.height - firstLine ? lineCount : info.height - firstLine;
    s->lineBytes = lineBytes;
    s->variant = variant;
    s->lsbFirst = variant == LZWVariant::GIF || bitOrder == LZWBitOrder::LSB_FIRST;
    s->clearCode = 1 << minCodeSize;
    s->endCode = s->clearCode + 1;
    // With minCodeSize 1 the first free code is already 4, which does not fit in 2 bits, and the
    // equality test for growth would start past its mark; hence 3 bits.
    s->initialWidth = minCodeSize == 1 ? 3 : minCodeSize + 1;
    for (int i = 0; i < s->clearCode; ++i)
        s->suffix[i] = static_cast<uint8_t>(i);
    s->clear_table();
    try {
        s->stack.reserve(1024);
        std::vector<uint8_t> dropped(static_cast<size_t>(lineBytes));
        for (int32_t line = 0; line < firstLine; ++line) {
            if (!s->fill(dropped.data(), lineBytes))
                break; // the reads that follow fail
        }
    } catch (const std::bad_alloc&) {
        delete s;
        return rstCreateStatusStage(NOT_ENOUGH_MEMORY);
    }
    return &s->head;
}
