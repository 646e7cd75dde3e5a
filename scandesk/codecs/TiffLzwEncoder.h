#pragma once
// LZW coding of TIFF strips (TIFF 6.0, section 13): codes 256 Clear and 257 EndOfInformation,
// first free code 258, code widths 9 to 12 bits packed most significant bit first, the width
// growing one code early as TIFF readers expect. The string table is an open-addressing hash of
// 5003 slots keyed by prefix code and byte with a double-hashing step.

#include <cstdint>

class CComFile;

struct TiffLzwEncoder {
    int32_t* hashKeys = nullptr; // negative: empty slot
    uint16_t* hashCodes = nullptr;
    int tableSize = 0;
    int nextCode = 0;
    int codeWidth = 0;
    int initialWidth = 0;
    int maximumWidth = 0;
    int widthLimit = 0;
    int largestCode = 0;
    CComFile* file = nullptr;
    uint32_t bytesWritten = 0;
    int pendingBits = 0;
    uint8_t pending[16] = {};
};

/// A fresh record, or none when memory runs out.
TiffLzwEncoder* TiffLzw_Make();
/// Allocates both tables of `size` slots and resets; false when memory runs out.
bool TiffLzw_MakeTables(TiffLzwEncoder* coder, int size);
/// Empties the table and restarts at 9 bits with code 258.
void TiffLzw_Reset(TiffLzwEncoder* coder);
/// Appends one code in the current width; 257 also writes the pending bits.
void TiffLzw_EmitCode(TiffLzwEncoder* coder, int code);
/// Emits and then clears (above 4095) or widens the code as the table has grown.
void TiffLzw_EmitCodeChecked(TiffLzwEncoder* coder, int code);
/// Extends the string `prefix` by `byte`; answers the new prefix code.
int TiffLzw_AddByte(TiffLzwEncoder* coder, int prefix, uint8_t byte);
/// Codes `length` (at least 1) bytes as one stream into `file`; answers the bytes written.
uint32_t TiffLzw_Encode(TiffLzwEncoder* coder, const uint8_t* data, CComFile* file, uint32_t length);
/// Frees both tables and the record.
void TiffLzw_Release(TiffLzwEncoder* coder);

/// Codes a strip of `length` bytes into `file` as one LZW stream. False, with nothing written,
/// when the coder or its tables cannot be allocated or the strip is empty.
bool WriteLzwStrip(const uint8_t* data, uint32_t length, CComFile* file);
