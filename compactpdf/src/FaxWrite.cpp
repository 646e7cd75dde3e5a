#include "compactpdf/src/FaxWrite.h"
#include "compactpdf/src/FaxWrite_internal.h"

// T.6 coding follows ITU-T T.6 2.2 (changing elements a0, a1, a2, b1, b2; pass,
// vertical and horizontal modes); run-length codes are those of ITU-T T.4 tables 2
// and 3 (terminating and make-up codes) with the extended make-up codes, and the mode
// codes of T.4 table 4.

#include "compactpdf/src/NLayFail.h"
#include "common/ccitt/CcittStandardTables.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

constexpr const char* kFaxWriteUnit = ".\\src\\FaxWrite.cpp";

using ccitt_t4::Code;

// T.4 table 2: terminating codes, runs 0 to 63.
constexpr auto kWhiteTerm = ccitt_t4::codes_of(ccitt_t4::kWhiteTerminating);
constexpr auto kBlackTerm = ccitt_t4::codes_of(ccitt_t4::kBlackTerminating);
// T.4 table 3: make-up codes, runs 64 to 1728 in steps of 64 (index run / 64 - 1).
constexpr auto kWhiteMakeup = ccitt_t4::codes_of(ccitt_t4::kWhiteMakeUp);
constexpr auto kBlackMakeup = ccitt_t4::codes_of(ccitt_t4::kBlackMakeUp);
// Extended make-up codes shared by both colours, runs 1792 to 2560 (index run / 64 - 28).
constexpr auto kExtMakeup = ccitt_t4::codes_of(ccitt_t4::kExtendedMakeUp);
// T.4 table 4: mode codes.
constexpr Code kPass = ccitt_t4::code_of(ccitt_t4::kPass);
constexpr Code kHorizontal = ccitt_t4::code_of(ccitt_t4::kHorizontal);
constexpr auto kVertical = ccitt_t4::codes_of(ccitt_t4::kVertical); // VL3..VR3
constexpr Code kEol = ccitt_t4::code_of(ccitt_t4::kEol);

void Grow(FaxWriter* f, int extra) {
    if (f->outUsed + extra <= f->outCapacity)
        return;
    int cap = f->outCapacity;
    while (cap < f->outUsed + extra)
        cap += f->growth;
    f->out = static_cast<unsigned char*>(SState_Realloc(f->ctx, f->out, static_cast<size_t>(cap)));
    f->outCapacity = cap;
}

void PutBits(FaxWriter* f, uint32_t bits, int length) {
    f->bitBuf = (f->bitBuf << length) | bits;
    f->bitCount += length;
    if (f->bitCount >= 8) {
        Grow(f, 4);
        while (f->bitCount >= 8) {
            f->bitCount -= 8;
            f->out[f->outUsed++] = static_cast<unsigned char>(f->bitBuf >> f->bitCount);
        }
        f->bitBuf &= (1u << f->bitCount) - 1;
    }
}

void PutCode(FaxWriter* f, Code c) {
    PutBits(f, c.bits, c.length);
}

void PadByte(FaxWriter* f) {
    if (f->bitCount > 0)
        PutBits(f, 0, 8 - f->bitCount);
}

// Run of one colour as make-up codes (extended 2560 as often as needed) and a terminating code.
void PutRun(FaxWriter* f, int run, int black) {
    while (run >= 2560) {
        PutCode(f, kExtMakeup[12]);
        run -= 2560;
    }
    if (run >= 1792) {
        PutCode(f, kExtMakeup[run / 64 - 28]);
        run %= 64;
    } else if (run >= 64) {
        PutCode(f, black ? kBlackMakeup[run / 64 - 1] : kWhiteMakeup[run / 64 - 1]);
        run %= 64;
    }
    PutCode(f, black ? kBlackTerm[run] : kWhiteTerm[run]);
}

inline int Pixel(const unsigned char* row, int x) {
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

// ITU-T T.6 2.2: one row against the reference row.
void CodeRowT6(FaxWriter* f, const unsigned char* cur) {
    const int w = f->width;
    const unsigned char* ref = f->ref;
    int a0 = -1;
    int colour = 0;
    while (a0 < w) {
        const int a1 = FaxW_NextChange(cur, a0 + 1, w);
        int b1 = FaxW_NextChange(ref, a0 + 1, w);
        if (b1 < w && Pixel(ref, b1) == colour)
            b1 = FaxW_NextChange(ref, b1 + 1, w);
        const int b2 = b1 < w ? FaxW_NextChange(ref, b1 + 1, w) : w;
        if (b2 < a1) {
            PutCode(f, kPass);
            a0 = b2;
        } else if (a1 - b1 <= 3 && b1 - a1 <= 3) {
            PutCode(f, kVertical[a1 - b1 + 3]);
            a0 = a1;
            colour ^= 1;
        } else {
            const int a2 = a1 < w ? FaxW_NextChange(cur, a1 + 1, w) : w;
            PutCode(f, kHorizontal);
            PutRun(f, a1 - (a0 < 0 ? 0 : a0), colour);
            PutRun(f, a2 - a1, colour ^ 1);
            a0 = a2;
        }
    }
}

// ITU-T T.4 4.1: one row as alternating runs starting with white.
void CodeRowT4(FaxWriter* f, const unsigned char* cur) {
    int x = 0;
    int colour = 0;
    while (x < f->width) {
        // The first run is white and may be empty; later runs start at a change.
        const int end = (x == 0 && colour == 0) ? FaxW_NextChange(cur, 0, f->width)
                                                : FaxW_NextChange(cur, x + 1, f->width);
        PutRun(f, end - x, colour);
        x = end;
        colour ^= 1;
    }
    if (f->rowEnd == 3)
        PutCode(f, kEol);
    else if (f->rowEnd == 2)
        PadByte(f);
}

} // namespace

FaxWriter* FaxWOpen(SState* ctx, int width, int height, int lineBytes, int compression) {
    FaxWriter* f = static_cast<FaxWriter*>(SState_Calloc(ctx, 1, sizeof(FaxWriter)));
    if (f == nullptr) {
        SState_Message(ctx, "ERROR: allocating memory for fax in FaxWOpen\n");
        NLay_Fail(ctx, kFaxWriteUnit, __LINE__);
    }
    f->ctx = ctx;
    f->width = width;
    f->length = height;
    f->lineBytes = lineBytes;
    f->compression = compression;
    f->firstCall = 1;
    const long long area = static_cast<long long>(width) * height / 100;
    f->growth = area > 1024 ? (area > (1 << 24) ? (1 << 24) : static_cast<int>(area)) : 1024;
    f->out = static_cast<unsigned char*>(SState_Malloc(ctx, static_cast<size_t>(f->growth)));
    f->outCapacity = f->growth;
    if (compression == 4)
        f->ref = static_cast<unsigned char*>(SState_Calloc(ctx, static_cast<size_t>(lineBytes) + 1, 1));
    return f;
}

void FaxComp(FaxWriter* f, const unsigned char* rows, int count) {
    if (f->compression != 3 && f->compression != 4) {
        SState_Message(f->ctx, "ERROR: Compression 3 & 4 are only supported\n");
        NLay_Fail(f->ctx, kFaxWriteUnit, __LINE__);
    }
    if (f->firstCall) {
        if (f->ref != nullptr)
            std::memset(f->ref, 0, static_cast<size_t>(f->lineBytes));
        f->row = 0;
        f->firstCall = 0;
    }
    if (count > f->length - f->row) {
        SState_Message(f->ctx, "ERROR: more rows than the image height in FaxComp\n");
        NLay_Fail(f->ctx, kFaxWriteUnit, __LINE__);
    }
    for (int i = 0; i < count; ++i) {
        const unsigned char* cur = rows + static_cast<size_t>(i) * f->lineBytes;
        if (f->compression == 4) {
            CodeRowT6(f, cur);
            std::memcpy(f->ref, cur, static_cast<size_t>(f->lineBytes));
        } else {
            CodeRowT4(f, cur);
        }
        f->row++;
    }
    if (f->compression == 4 && f->row == f->length) {
        PutCode(f, kEol); // EOFB: two EOL codes
        PutCode(f, kEol);
        PadByte(f);
    } else if (f->compression == 3) {
        if (f->rtc)
            for (int i = 0; i < 6; ++i)
                PutCode(f, kEol);
        PadByte(f);
    }
}

void FaxCompFinish(FaxWriter* f, unsigned char** bytes, int* count) {
    if (f->row != f->length) {
        SState_Message(f->ctx, "ERROR: fax->row != fax->length in FaxCompFinish\n");
        NLay_Fail(f->ctx, kFaxWriteUnit, __LINE__);
    }
    PadByte(f);
    unsigned char* copy = static_cast<unsigned char*>(
        SState_Malloc(f->ctx, static_cast<size_t>(f->outUsed > 0 ? f->outUsed : 1)));
    if (copy == nullptr) {
        SState_Message(f->ctx, "ERROR: allocating memory in buf in FaxCompFinish\n");
        NLay_Fail(f->ctx, kFaxWriteUnit, __LINE__);
    }
    std::memcpy(copy, f->out, static_cast<size_t>(f->outUsed));
    *bytes = copy;
    *count = f->outUsed;
    f->outUsed = 0;
    f->firstCall = 1;
}

FaxWriter* FaxWClose(FaxWriter* f) {
    if (f == nullptr)
        return nullptr;
    SState* ctx = f->ctx;
    SState_Free(ctx, f->out);
    SState_Free(ctx, f->ref);
    if (f->file != nullptr)
        std::fclose(f->file);
    SState_Free(ctx, f);
    return nullptr;
}

int FaxW_NextChangePlain(const unsigned char* row, int start, int width) {
    const int colour = start <= 0 ? 0 : Pixel(row, start - 1);
    for (int x = start < 0 ? 0 : start; x < width; ++x)
        if (Pixel(row, x) != colour)
            return x;
    return width;
}

int FaxW_NextChange(const unsigned char* row, int start, int width) {
    if (start >= width)
        return width;
    const int colour = start == 0 ? 0 : Pixel(row, start - 1);
    // Bits are compared with the colour by xor: the first set bit of (byte ^ same) is the change. The
    // byte holding start loses its bits before start; then eight bytes at a time as one big-endian
    // word (the leftmost pixel in the top bit), then the last bytes one at a time. A change found past
    // the width is no change.
    const unsigned same = colour != 0 ? 0xFFu : 0x00u;
    const size_t bytes = static_cast<size_t>(width + 7) / 8;
    size_t i = static_cast<size_t>(start) >> 3;
    const unsigned first = (row[i] ^ same) & (0xFFu >> (start & 7));
    if (first != 0)
        return std::min(width, static_cast<int>(i * 8) + std::countl_zero(static_cast<uint8_t>(first)));
    ++i;
    const uint64_t sameWord = colour != 0 ? ~uint64_t{0} : 0;
    for (; i + 8 <= bytes; i += 8) {
        uint64_t word = 0;
        for (int k = 0; k < 8; ++k)
            word = word << 8 | row[i + k];
        word ^= sameWord;
        if (word != 0)
            return std::min(width, static_cast<int>(i * 8) + std::countl_zero(word));
    }
    for (; i < bytes; ++i) {
        const unsigned b = row[i] ^ same;
        if (b != 0)
            return std::min(width, static_cast<int>(i * 8) + std::countl_zero(static_cast<uint8_t>(b)));
    }
    return width;
}
