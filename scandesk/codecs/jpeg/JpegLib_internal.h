#pragma once
// Library-wide state and the operations the library's files share; no other folder uses them.

#include <cstdint>

#include "scandesk/codecs/jpeg/JpegLib.h"

namespace jpeg_internal {

/// The twelve DCT multiplier tables (1025 entries each, entry j = j x constant), in the order of
/// kDctConstants; null outside a start.
extern int32_t* g_multiplierTables;
/// The lossless line buffer: 4 planes, 65536 samples wide, 2 rows high; null unless started with 1.
extern JpegBlockBuffer* g_losslessLine;

int BuildCoreTables();
void FreeCoreTables();

// Operations of the plain codec class that the other files supply.
int Validate(JpegCodec* c, int compress);
int StartCompress(JpegCodec* c);
int FinishCompress(JpegCodec* c);
int CodeMcu(JpegCodec* c, int16_t* blocks);
int EndMcuRow(JpegCodec* c);
int EndDecompress(JpegCodec* c);
int DecodeMcu(JpegCodec* c, int16_t* blocks);
int DecodeMcuRow(JpegCodec* c);
void Dump(JpegCodec* c);
int WriteHeadersPlain(JpegCodec* c, JpegStream* s);
int WriteHeadersJfif(JpegCodec* c, JpegStream* s);
int WriteHeadersDozud(JpegCodec* c, JpegStream* s);
int WriteScanHeader(JpegCodec* c, JpegStream* s, int32_t component);
int ReadHeaders(JpegCodec* c);
/// Prepares the component streams after the first scan header (decoding).
int PrepareDecodeStreams(JpegCodec* c);
/// Destroys the temporary, second and held-back streams of a frame coded one scan per component;
/// every component then shares component 0's stream again.
void ReleaseScanStreams(JpegCodec* c);
/// Frees what a decompression holds (row planes, the scans' tables).
void ReleaseDecodeState(JpegCodec* c);

void InitialiseBandClasses();
/// True between a successful first start and the last end.
bool IsStarted();

/// Largest payload of a segment: its 16-bit length counts itself.
constexpr uint32_t kMaxSegmentPayload = 65533;

} // namespace jpeg_internal
