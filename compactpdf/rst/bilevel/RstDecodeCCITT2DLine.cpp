#include "compactpdf/rst/bilevel/RstDecodeCCITT2DLine.h"

#include "compactpdf/rst/bilevel/RstDecodeCCITTBWTables.h"
#include "compactpdf/rst/bilevel/RstDecodeRunSink.h"
#include "compactpdf/rst/framework/KernelDispatch.h"

using rst_ccitt_symbol::kEndOfCode;
using rst_ccitt_symbol::kEol;
using rst_ccitt_symbol::kInvalid;

namespace {

constexpr int32_t kHorizontal = 4;
constexpr int32_t kPass = 5;

} // namespace

RstDecodeCCITT2DLine::RstDecodeCCITT2DLine(int32_t lineWidth)
    : width(lineWidth), m_mode(RstDecodeCCITTBWTables::mode_huffman_table(kInvalid), kEndOfCode, kInvalid),
      m_black(RstDecodeCCITTBWTables::black_huffman_table(kInvalid), kEndOfCode, kEndOfCode),
      m_white(RstDecodeCCITTBWTables::white_huffman_table(kInvalid), kEndOfCode, kEndOfCode) {
    kernel = rst_cpu_has_bmi2() ? Kernel::Bmi2 : Kernel::Baseline;
}

RST_KERNEL_INLINE RstCCITTLineResult RstDecodeCCITT2DLine::decode(RstBitsGettableCodeBuffer& in,
                                                                  RstRLELine& dest,
                                                                  const RstChangingElements& reference) {
    RstDecodeRunSink sink(dest.runs);
    // The reference line's changing elements; no element before `next` lies beyond a0, and since a0 only
    // moves right along the line each element is passed once.
    const int32_t* changes = reference.elements();
    int32_t next = 0;
    // The coding position starts on an imaginary white pixel before the line.
    int32_t a0 = -1;
    int colour = 0;         // colour of a0: 0 white, 1 black
    int32_t blackStart = 0; // where the black run a0 is in began
    RstCCITTLineResult result{1, 0};
    const RstDecodeCCITTTableState* failedState = nullptr;
    int32_t failedSymbol = 0;

    // The unread bits stay in a local window until the line ends.
    RstBitsGettableCodeBuffer::Window bits = in.window();
    while (a0 < width) {
        const int32_t mode = m_mode.read(in, bits);
        // b1: first changing element beyond a0 of the colour opposite a0's (even elements turn black).
        while (changes[next] <= a0) {
            ++next;
        }
        const int32_t j = next + ((next & 1) != colour ? 1 : 0);
        const int32_t b1 = changes[j];
        if (mode >= -3 && mode <= 3) {
            const int32_t a1 = b1 + mode;
            if (a1 > width || a1 < a0 || a1 < 0) {
                result = {-4, a0 < 0 ? 0 : a0};
                failedState = &m_mode;
                failedSymbol = mode;
                break;
            }
            if (colour == 1) {
                sink.add(blackStart, a1 - 1);
            } else {
                blackStart = a1;
            }
            a0 = a1;
            colour ^= 1;
            // Every element up to b1 lies at or left of a1 when a1 is at or right of b1: the walk starts
            // after b1 rather than stepping over those elements again, steps whose number the processor
            // cannot foresee.
            next = mode >= 0 ? j + 1 : next;
            continue;
        }
        if (mode == kPass) {
            a0 = changes[j + 1]; // b2
            next = j + 2;
            continue;
        }
        if (mode == kHorizontal) {
            const int32_t start = a0 < 0 ? 0 : a0;
            RstDecodeCCITTTableState& first = colour == 0 ? m_white : m_black;
            RstDecodeCCITTTableState& second = colour == 0 ? m_black : m_white;
            int32_t run1 = 0;
            int32_t run2 = 0;
            failedSymbol = first.read_run(in, bits, width - start, &run1);
            if (failedSymbol != 0) {
                failedState = &first;
                break;
            }
            const int32_t a1 = start + run1;
            // When the first run reaches the line's end the line is complete, whatever the second says.
            failedSymbol = second.read_run(in, bits, a1 == width ? width : width - a1, &run2);
            if (failedSymbol != 0) {
                failedState = &second;
                break;
            }
            const int32_t a2 = a1 == width ? width : a1 + run2;
            if (colour == 0) {
                sink.add(a1, a2 - 1);
            } else {
                sink.add(blackStart, a1 - 1);
                blackStart = a2;
            }
            a0 = a2;
            continue;
        }
        failedState = &m_mode;
        failedSymbol = mode;
        break;
    }

    in.set_window(bits);

    if (failedState != nullptr) {
        last_code = failedState->last_code;
        last_length = failedState->last_length;
        eol_read = failedSymbol == kEol;
        const int32_t position = a0 < 0 ? 0 : a0;
        if (result.status == 1) {
            if (failedSymbol == kEndOfCode) {
                result = {-11, position};
            } else if (failedSymbol == RstDecodeCCITTTableState::kTooLong) {
                result = {-4, position};
            } else if (failedState == &m_mode) {
                result = {last_code == 0 ? -201 : -4, position};
            } else {
                result = {last_code <= 1 ? -201 : -4, position};
            }
        }
    } else if (colour == 1) {
        sink.add(blackStart, width - 1);
    }
    dest.length = sink.finish();
    dest.cursor = 0;
    return result;
}

RstCCITTLineResult RstDecodeCCITT2DLine::decode_line_baseline(RstBitsGettableCodeBuffer& in, RstRLELine& dest,
                                                              const RstChangingElements& reference) {
    return decode(in, dest, reference);
}

RST_KERNEL_BMI2 RstCCITTLineResult RstDecodeCCITT2DLine::decode_line_bmi2(
    RstBitsGettableCodeBuffer& in, RstRLELine& dest, const RstChangingElements& reference) {
    return decode(in, dest, reference);
}
