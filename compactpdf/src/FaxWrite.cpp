#include "compactpdf/src/FaxWrite.h"
#include "compactpdf/src/FaxWrite_internal.h"

// T.6 coding follows ITU-T T.6 2.2 (changing elements a0, a1, a2, b1, b2; pass,
// vertical and horizontal modes); run-length codes are those of ITU-T T.4 tables 2
// and 3 (terminating and make-up codes) with the extended make-up codes, and the mode
// codes of T.4 table 4.

#include "compactpdf/src/NLayFail.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

constexpr const char* kFaxWriteUnit = ".\\src\\FaxWrite.cpp";

struct Code {
    uint16_t bits;
    uint8_t length;
};

constexpr Code Bits(const char* s) {
    Code c{0, 0};
    for (; *s != '\0'; ++s) {
        c.bits = static_cast<uint16_t>((c.bits << 1) | (*s == '1' ? 1 : 0));
        c.length++;
    }
    return c;
}

// T.4 table 2: terminating codes, runs 0 to 63.
constexpr Code kWhiteTerm[64] = {
    Bits("00110101"), Bits("000111"),   Bits("0111"),     Bits("1000"),     Bits("1011"),
    Bits("1100"),     Bits("1110"),     Bits("1111"),     Bits("10011"),    Bits("10100"),
    Bits("00111"),    Bits("01000"),    Bits("001000"),   Bits("000011"),   Bits("110100"),
    Bits("110101"),   Bits("101010"),   Bits("101011"),   Bits("0100111"),  Bits("0001100"),
    Bits("0001000"),  Bits("0010111"),  Bits("0000011"),  Bits("0000100"),  Bits("0101000"),
    Bits("0101011"),  Bits("0010011"),  Bits("0100100"),  Bits("0011000"),  Bits("00000010"),
    Bits("00000011"), Bits("00011010"), Bits("00011011"), Bits("00010010"), Bits("00010011"),
    Bits("00010100"), Bits("00010101"), Bits("00010110"), Bits("00010111"), Bits("00101000"),
    Bits("00101001"), Bits("00101010"), Bits("00101011"), Bits("00101100"), Bits("00101101"),
    Bits("00000100"), Bits("00000101"), Bits("00001010"), Bits("00001011"), Bits("01010010"),
    Bits("01010011"), Bits("01010100"), Bits("01010101"), Bits("00100100"), Bits("00100101"),
    Bits("01011000"), Bits("01011001"), Bits("01011010"), Bits("01011011"), Bits("01001010"),
    Bits("01001011"), Bits("00110010"), Bits("00110011"), Bits("00110100")};
constexpr Code kBlackTerm[64] = {
    Bits("0000110111"),   Bits("010"),          Bits("11"),           Bits("10"),
    Bits("011"),          Bits("0011"),         Bits("0010"),         Bits("00011"),
    Bits("000101"),       Bits("000100"),       Bits("0000100"),      Bits("0000101"),
    Bits("0000111"),      Bits("00000100"),     Bits("00000111"),     Bits("000011000"),
    Bits("0000010111"),   Bits("0000011000"),   Bits("0000001000"),   Bits("00001100111"),
    Bits("00001101000"),  Bits("00001101100"),  Bits("00000110111"),  Bits("00000101000"),
    Bits("00000010111"),  Bits("00000011000"),  Bits("000011001010"), Bits("000011001011"),
    Bits("000011001100"), Bits("000011001101"), Bits("000001101000"), Bits("000001101001"),
    Bits("000001101010"), Bits("000001101011"), Bits("000011010010"), Bits("000011010011"),
    Bits("000011010100"), Bits("000011010101"), Bits("000011010110"), Bits("000011010111"),
    Bits("000001101100"), Bits("000001101101"), Bits("000011011010"), Bits("000011011011"),
    Bits("000001010100"), Bits("000001010101"), Bits("000001010110"), Bits("000001010111"),
    Bits("000001100100"), Bits("000001100101"), Bits("000001010010"), Bits("000001010011"),
    Bits("000000100100"), Bits("000000110111"), Bits("000000111000"), Bits("000000100111"),
    Bits("000000101000"), Bits("000001011000"), Bits("000001011001"), Bits("000000101011"),
    Bits("000000101100"), Bits("000001011010"), Bits("000001100110"), Bits("000001100111")};
// T.4 table 3: make-up codes, runs 64 to 1728 in steps of 64 (index run / 64 - 1).
constexpr Code kWhiteMakeup[27] = {Bits("11011"),     Bits("10010"),     Bits("010111"),    Bits("0110111"),
                                   Bits("00110110"),  Bits("00110111"),  Bits("01100100"),  Bits("01100101"),
                                   Bits("01101000"),  Bits("01100111"),  Bits("011001100"), Bits("011001101"),
                                   Bits("011010010"), Bits("011010011"), Bits("011010100"), Bits("011010101"),
                                   Bits("011010110"), Bits("011010111"), Bits("011011000"), Bits("011011001"),
                                   Bits("011011010"), Bits("011011011"), Bits("010011000"), Bits("010011001"),
                                   Bits("010011010"), Bits("011000"),    Bits("010011011")};
constexpr Code kBlackMakeup[27] = {
    Bits("0000001111"),    Bits("000011001000"),  Bits("000011001001"),  Bits("000001011011"),
    Bits("000000110011"),  Bits("000000110100"),  Bits("000000110101"),  Bits("0000001101100"),
    Bits("0000001101101"), Bits("0000001001010"), Bits("0000001001011"), Bits("0000001001100"),
    Bits("0000001001101"), Bits("0000001110010"), Bits("0000001110011"), Bits("0000001110100"),
    Bits("0000001110101"), Bits("0000001110110"), Bits("0000001110111"), Bits("0000001010010"),
    Bits("0000001010011"), Bits("0000001010100"), Bits("0000001010101"), Bits("0000001011010"),
    Bits("0000001011011"), Bits("0000001100100"), Bits("0000001100101")};
// Extended make-up codes shared by both colours, runs 1792 to 2560 (index run / 64 - 28).
constexpr Code kExtMakeup[13] = {Bits("00000001000"),  Bits("00000001100"),  Bits("00000001101"),
                                 Bits("000000010010"), Bits("000000010011"), Bits("000000010100"),
                                 Bits("000000010101"), Bits("000000010110"), Bits("000000010111"),
                                 Bits("000000011100"), Bits("000000011101"), Bits("000000011110"),
                                 Bits("000000011111")};
// T.4 table 4: mode codes.
constexpr Code kPass = Bits("0001");
constexpr Code kHorizontal = Bits("001");
constexpr Code kVertical[7] = {Bits("0000010"), Bits("000010"), Bits("010"),    Bits("1"),
                               Bits("011"),     Bits("000011"), Bits("0000011")}; // VL3..VR3
constexpr Code kEol = Bits("000000000001");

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
