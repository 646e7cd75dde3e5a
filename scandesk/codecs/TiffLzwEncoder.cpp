/*
 * Codes a strip as TIFF LZW. WriteLzwStrip makes a coder for the strip, and TiffLzw_Encode feeds
 * it byte by byte to TiffLzw_AddByte, which extends the current string or sends its code. Codes
 * collect as bits in `pending` and reach the file in whole bytes. The bytes A B A B become 256,
 * 65, 66, 258, 257.
 */
#include "scandesk/codecs/TiffLzwEncoder.h"

#include <cstring>
#include <new>

#include "scandesk/Common/CComFile.h"

namespace {
constexpr int kClear = 256;
constexpr int kEndOfInformation = 257;
constexpr int kFirstFree = 258;
} // namespace

TiffLzwEncoder* TiffLzw_Make() {
    return new (std::nothrow) TiffLzwEncoder();
}

bool TiffLzw_MakeTables(TiffLzwEncoder* coder, int size) {
    coder->hashKeys = new (std::nothrow) int32_t[size];
    coder->hashCodes = new (std::nothrow) uint16_t[size];
    // Both pointers are set before the test, so TiffLzw_Release can free whichever array was made.
    if (coder->hashKeys == nullptr || coder->hashCodes == nullptr) {
        return false;
    }
    coder->tableSize = 5003;
    coder->nextCode = 0;
    coder->initialWidth = 9;
    coder->maximumWidth = 12;
    coder->widthLimit = 511;
    coder->largestCode = 4095;
    coder->file = nullptr;
    TiffLzw_Reset(coder);
    return true;
}

void TiffLzw_Reset(TiffLzwEncoder* coder) {
    for (int i = 0; i < coder->tableSize; ++i) {
        coder->hashKeys[i] = -1;
    }
    coder->nextCode = kFirstFree;
    coder->codeWidth = coder->initialWidth;
    coder->widthLimit = (1 << coder->codeWidth) - 1;
}

// Puts the code's highest bit first. Each byte is zeroed when its first bit arrives, so the end
// code's last byte is padded with zeros.
void TiffLzw_EmitCode(TiffLzwEncoder* coder, int code) {
    for (int i = coder->codeWidth - 1; i >= 0; --i) {
        const int bit = coder->pendingBits;
        if ((bit & 7) == 0) {
            coder->pending[bit >> 3] = 0;
        }
        if ((code >> i) & 1) {
            coder->pending[bit >> 3] = static_cast<uint8_t>(coder->pending[bit >> 3] | (0x80 >> (bit & 7)));
        }
        ++coder->pendingBits;
    }
    if (code == kEndOfInformation) {
        const uint32_t bytes = static_cast<uint32_t>((coder->pendingBits + 7) / 8);
        coder->file->Write(coder->pending, bytes);
        coder->bytesWritten += bytes;
        coder->pendingBits = 0;
    } else if (coder->pendingBits >= 8 * coder->codeWidth) {
        // Eight codes of the current width fill exactly `width` bytes.
        const int bytes = coder->codeWidth;
        coder->file->Write(coder->pending, static_cast<uint32_t>(bytes));
        coder->bytesWritten += static_cast<uint32_t>(bytes);
        // Bits remain when the width changed with codes waiting: five 9-bit and four 10-bit codes
        // make 85 bits, of which 80 are written and 5 move to the front.
        const int rest = coder->pendingBits - 8 * bytes;
        std::memmove(coder->pending, coder->pending + bytes, static_cast<size_t>((rest + 7) / 8));
        coder->pendingBits = rest;
    }
}

namespace {
void GrowOrClear(TiffLzwEncoder* coder) {
    if (coder->nextCode > coder->largestCode) {
        // The clear code must go out before the reset, which sets the width back to 9 bits.
        TiffLzw_EmitCode(coder, kClear);
        TiffLzw_Reset(coder);
    } else if (coder->nextCode > coder->widthLimit) {
        ++coder->codeWidth;
        coder->widthLimit = (1 << coder->codeWidth) - 1;
    }
}
} // namespace

void TiffLzw_EmitCodeChecked(TiffLzwEncoder* coder, int code) {
    TiffLzw_EmitCode(coder, code);
    GrowOrClear(coder);
}

int TiffLzw_AddByte(TiffLzwEncoder* coder, int prefix, uint8_t byte) {
    // The prefix has at most 12 bits and the byte sits above them, so keys are unique and never
    // equal the -1 of an empty slot.
    const int32_t key = prefix + (static_cast<int32_t>(byte) << coder->maximumWidth);
    int i = prefix ^ (static_cast<int>(byte) << 4);
    // 5003 is prime, so any step reaches every slot. At most 3838 strings are stored before a
    // clear, so the search ends.
    const int step = i == 0 ? 1 : coder->tableSize - i;
    for (;;) {
        if (coder->hashKeys[i] == key) {
            return coder->hashCodes[i];
        }
        if (coder->hashKeys[i] < 0) {
            break;
        }
        i -= step;
        if (i < 0) {
            i += coder->tableSize;
        }
    }
    coder->hashKeys[i] = key;
    coder->hashCodes[i] = static_cast<uint16_t>(coder->nextCode);
    ++coder->nextCode;
    TiffLzw_EmitCode(coder, prefix);
    // The width grows after the prefix is sent: the code sent as entry 511 is added still has 9
    // bits, the next has 10.
    GrowOrClear(coder);
    return byte;
}

uint32_t TiffLzw_Encode(TiffLzwEncoder* coder, const uint8_t* data, CComFile* file, uint32_t length) {
    if (coder->nextCode != kFirstFree || coder->bytesWritten != 0) {
        TiffLzw_Reset(coder);
        coder->bytesWritten = 0;
    }
    coder->file = file;
    coder->bytesWritten = 0;
    coder->pendingBits = 0;
    TiffLzw_EmitCodeChecked(coder, kClear);
    // Needs at least one byte; WriteLzwStrip turns empty strips away.
    int prefix = data[0];
    for (uint32_t i = 1; i < length; ++i) {
        prefix = TiffLzw_AddByte(coder, prefix, data[i]);
    }
    // A reader adds one more entry when it reads the last code.
    ++coder->nextCode;
    TiffLzw_EmitCodeChecked(coder, prefix);
    TiffLzw_EmitCodeChecked(coder, kEndOfInformation);
    return coder->bytesWritten;
}

void TiffLzw_Release(TiffLzwEncoder* coder) {
    if (coder == nullptr) {
        return;
    }
    delete[] coder->hashKeys;
    delete[] coder->hashCodes;
    delete coder;
}

// False means that nothing was written. File exceptions pass on after the coder is freed.
bool WriteLzwStrip(const uint8_t* data, uint32_t length, CComFile* file) {
    if (length == 0) {
        return false;
    }
    TiffLzwEncoder* coder = TiffLzw_Make();
    if (coder == nullptr) {
        return false;
    }
    if (!TiffLzw_MakeTables(coder, 5003)) {
        TiffLzw_Release(coder);
        return false;
    }
    try {
        TiffLzw_Encode(coder, data, file, length);
    } catch (...) {
        TiffLzw_Release(coder);
        throw;
    }
    TiffLzw_Release(coder);
    return true;
}
