/*
 * Keeps the latest rowsKept rows of an image in a ring and lends pointers into it. The writer asks
 * for rows in ascending order; a row pushed out of the ring is first packed into the dump file, if
 * there is one, and closing packs the rows still held. A reader may ask for rows above or below
 * the image and gets the nearest edge row, with margins filled at the first read. The counters
 * firstKept, lastWritten and lastMargin tie the two sides together. Bad parameters make opening
 * return null, while a broken rule of use takes the error exit.
 */
#include "compactpdf/src/SPBuf.h"

#include "compactpdf/src/NLayFail.h"
#include "compactpdf/src/SPVKM.h"

#include <cstring>
#include <strings.h>

namespace {

constexpr const char* kSPBufUnit = ".\\src\\SPBuf.cpp";

// The planes of a row lie in neighbouring slots. With 3 planes and rowsKept 4, row 5, plane 2 is
// slot 2 + (5 % 4) * 3 = 5. An interleaved row has a single slot, so s has to be 0 there.
unsigned char* Slot(SPBuf* b, int y, int s) {
    const int perRow = b->interleaved ? 1 : b->samples;
    const int slot = s + (y % b->rowsKept) * perRow;
    return b->words + (static_cast<size_t>(slot) * b->stride + kSPBufMargin) * b->wordType;
}

// The kSPBufMargin words before word 0 and after the last word repeat them; a word type known to the
// build, so that the copies are plain stores rather than a library call per word.
template <typename Word> void ReplicateEnds(unsigned char* row, int wordsPerRow) {
    Word first, last;
    std::memcpy(&first, row, sizeof(Word));
    unsigned char* lastAt = row + static_cast<size_t>(wordsPerRow - 1) * sizeof(Word);
    std::memcpy(&last, lastAt, sizeof(Word));
    Word before[kSPBufMargin], after[kSPBufMargin];
    for (int i = 0; i < kSPBufMargin; ++i) {
        before[i] = first;
        after[i] = last;
    }
    // The two copies fill the slot exactly, since the stride is wordsPerRow plus two margins; a
    // longer copy would run into the neighbouring slot.
    std::memcpy(row - sizeof before, before, sizeof before);
    std::memcpy(lastAt + sizeof(Word), after, sizeof after);
}

void FillMargins(SPBuf* b, int y) {
    const int perRow = b->interleaved ? 1 : b->samples;
    for (int s = 0; s < perRow; ++s) {
        unsigned char* row = Slot(b, y, s);
        switch (b->wordType) {
        case 1:
            ReplicateEnds<uint8_t>(row, b->wordsPerRow);
            break;
        case 2:
            ReplicateEnds<uint16_t>(row, b->wordsPerRow);
            break;
        // Only word type 4 is left here, as opening refuses all but 1, 2 and 4.
        default:
            ReplicateEnds<uint32_t>(row, b->wordsPerRow);
            break;
        }
    }
}

// Packs row y of the ring into the dump: per sample (one line when pixel-interleaved),
// 1-, 2- and 4-bit values most significant first, wider values most significant byte first.
void DumpRow(SPBuf* b, int y) {
    if (b->dump == nullptr)
        return;
    const int lines = b->interleaved ? 1 : b->samples;
    const int perPixel = b->interleaved ? b->samples : 1;
    // A shift of a 32-bit value by 32 is undefined, so full words get their mask separately.
    const uint32_t mask = b->bits >= 32 ? 0xFFFFFFFFu : (1u << b->bits) - 1;
    for (int s = 0; s < lines; ++s) {
        const unsigned char* row = Slot(b, y, s);
        // Values under 8 bits are ORed into the line, so bits of the previous line have to go
        // first; unused bits at the end stay 0.
        std::memset(b->dumpLine, 0, static_cast<size_t>(b->lineBytes));
        size_t bit = 0;
        for (int x = 0; x < b->width; ++x) {
            uint32_t word = 0;
            std::memcpy(&word, row + static_cast<size_t>(x / b->pixelsPerWord) * b->wordType,
                        static_cast<size_t>(b->wordType));
            if (b->wordType == 1)
                word &= 0xFF;
            else if (b->wordType == 2)
                word &= 0xFFFF;
            for (int k = 0; k < perPixel; ++k) {
                // Earlier samples and pixels sit higher in the word. Three interleaved 8-bit
                // samples use shifts 16, 8, 0; eight 1-bit pixels in a word use 7 down to 0.
                const int shift = b->interleaved ? (perPixel - 1 - k) * b->bits
                                                 : (b->pixelsPerWord - 1 - x % b->pixelsPerWord) * b->bits;
                const uint32_t v = (word >> shift) & mask;
                if (b->bits < 8) {
                    // For 2-bit values at bit 4 the shift is 8 - 2 - 4 = 2, which puts the value
                    // in bits 3 and 2 of the byte. This relies on no value crossing a byte
                    // boundary.
                    b->dumpLine[bit / 8] |= static_cast<unsigned char>(v << (8 - b->bits - bit % 8));
                } else {
                    for (int byte = b->bits / 8 - 1; byte >= 0; --byte)
                        b->dumpLine[bit / 8 + (b->bits / 8 - 1 - byte)] =
                            static_cast<unsigned char>(v >> (8 * byte));
                }
                bit += static_cast<size_t>(b->bits);
            }
        }
        std::fwrite(b->dumpLine, 1, static_cast<size_t>(b->lineBytes), b->dump);
    }
}

void WriteDumpHeader(SPBuf* b) {
    FILE* f = b->dump;
    std::fprintf(f, "[ID]\nformat:  internal\nbinary: ");
    // Zero bytes are written one by one because a format string would end at the first of them.
    std::fputc(0, f);
    std::fputc(0, f);
    std::fputc(0, f);
    std::fputc(0, f);
    std::fprintf(f, "\nversion:      2.1\n\n[Raster]\npixels:      %5d\nscanlines:   %5d\n\n", b->width,
                 b->height);
    std::fprintf(f, "[Encoding]\ninterleave:   %s\nimageParts:   %d 0 0\nbits/sample: ",
                 b->interleaved ? "pixel" : "scanline", b->samples);
    for (int s = 0; s < b->samples; ++s)
        std::fprintf(f, " %d", b->bits);
    std::fprintf(f, "\nbytes/sl:    ");
    for (int s = 0; s < (b->interleaved ? 1 : b->samples); ++s)
        std::fprintf(f, " %d", b->lineBytes);
    char canonical[64];
    const bool multipart = strncasecmp(b->photometry, "multipart", 9) == 0;
    const char* name =
        multipart
            ? "Multipart"
            : (SPVKM_CanonicalName(b->photometry, canonical, sizeof canonical) ? canonical : b->photometry);
    std::fprintf(f, "\n\n[Photometry]\nname:         %s\n\n", name);
    if (strcasecmp(b->photometry, "kLinear") == 0)
        std::fprintf(f, "[Sep Mapping]\nImageSep0:   Ksep\n\n");
    std::fprintf(f, "[End]\f\n");
}

// The accessor passes its own line, so the error names the call that was misused. The text needs
// one %s for the buffer name.
void CheckType(SPBuf* b, int type, const char* text, int line) {
    if (b->wordType != type) {
        SState_Message(b->ctx, text, b->name);
        NLay_Fail(b->ctx, kSPBufUnit, line);
    }
}

unsigned char* Dst(SPBuf* b, int y, int s) {
    if (y < 0 || y >= b->height) {
        SState_Message(b->ctx, "Output buffer: %s trying to write scan %d outside of image.\n", b->name, y);
        NLay_Fail(b->ctx, kSPBufUnit, __LINE__);
    }
    // The same row may be asked for again, which is how the planes of one row are written in turn.
    // With lastWritten at -1 the first row has to be 0.
    if (y != b->lastWritten && y != b->lastWritten + 1) {
        SState_Message(b->ctx, "Output buffer: %s trying to write scan %d out of sequence.\n", b->name, y);
        NLay_Fail(b->ctx, kSPBufUnit, __LINE__);
    }
    if (y < b->firstKept) {
        SState_Message(b->ctx, " Output buffer: %s is too small(%d)\n", b->name, y - b->firstKept);
        NLay_Fail(b->ctx, kSPBufUnit, __LINE__);
    }
    // The row counts as written from here, although the caller stores its words only after the
    // return. Reading it has to wait until then, or the margins would copy old end words.
    if (y > b->lastWritten)
        b->lastWritten = y;
    if (b->firstKept < 0)
        b->firstKept = 0;
    // This runs before the pointer is handed out, because the new row reuses the slot of the old
    // one. With rowsKept 3, asking for row 3 dumps row 0 and moves firstKept to 1.
    while (b->firstKept + b->rowsKept - 1 < y) {
        DumpRow(b, b->firstKept); // the row leaves the ring
        b->firstKept++;
    }
    if (b->lastMargin >= y)
        b->lastMargin = y - 1; // a rewritten row needs new margins
    return Slot(b, y, s);
}

unsigned char* Src(SPBuf* b, int y, int s) {
    // A negative y stands for row 0, so it fails too once row 0 has left the ring.
    if (b->firstKept > 0 && y < b->firstKept) {
        SState_Message(b->ctx, " Output buffer: %s is too small(%d)\n", b->name, y - b->firstKept);
        NLay_Fail(b->ctx, kSPBufUnit, __LINE__);
    }
    if (y >= 0 && y < b->height && y > b->lastWritten) {
        SState_Message(b->ctx,
                       " Output buffer: %s is being requested to provide an as yet undefined scan: %d\n",
                       b->name, y);
        SState_Message(b->ctx, "   The module generating this buffer's data needs to be advanced: %d\n",
                       b->lastWritten - y);
        NLay_Fail(b->ctx, kSPBufUnit, __LINE__);
    }
    // With height 10, row -2 reads row 0 and row 11 reads row 9, so a filter window can overlap
    // the image edge.
    const int yc = y < 0 ? 0 : (y >= b->height ? b->height - 1 : y);
    // Rows outside the image pass the check above, so an empty buffer is caught here.
    if (b->lastWritten < 0) {
        SState_Message(b->ctx,
                       " Output buffer: %s is being requested to provide an as yet undefined scan: %d\n",
                       b->name, y);
        SState_Message(b->ctx, "   The module generating this buffer's data needs to be advanced: %d\n",
                       b->lastWritten - y);
        NLay_Fail(b->ctx, kSPBufUnit, __LINE__);
    }
    const int upTo = yc < b->lastWritten ? yc : b->lastWritten;
    int from = b->lastMargin + 1;
    // Rows that left the ring unread are skipped, since their slots now hold newer rows.
    if (from < b->firstKept)
        from = b->firstKept;
    // All rows up to the wanted one are filled, not just that one, so that the single counter
    // lastMargin can vouch for every kept row up to it.
    for (int r = from; r <= upTo; ++r)
        FillMargins(b, r);
    if (upTo > b->lastMargin)
        b->lastMargin = upTo;
    return Slot(b, yc, s);
}

} // namespace

SPBuf* SPBuf_OpenOut(SState* ctx, int wordType, const char* baseName, const char* suffix, int pixelsPerWord,
                     int rowsKept, const char* photometry, const void* /*valueTable*/, int bits, int width,
                     int height) {
    const int samples = SPVKM_PhotometrySamples(photometry);
    const char* name = baseName != nullptr ? baseName : "NULL";
    // A pixelsPerWord of 0 or less asks for one pixel per word, with all its samples packed
    // together if there are at least two.
    const bool interleaved = pixelsPerWord <= 0 && samples >= 2;
    const int ppw = pixelsPerWord <= 0 ? 1 : pixelsPerWord;
    const int wordBits = wordType * 8;
    if (wordType != 1 && wordType != 2 && wordType != 4) {
        SState_Info(ctx, "  SPBuf_Init: Buffer word too small: %s\n", name);
        return nullptr;
    }
    // Three interleaved 8-bit samples need 24 bits, so word type 4 passes and 2 is refused.
    // Separate planes need room only for the pixels of one sample.
    if (interleaved ? wordBits < bits * samples : wordBits < bits * ppw) {
        SState_Info(ctx, "  SPBuf_Init: Buffer word too small: %s\n", name);
        return nullptr;
    }
    if (samples > 4) {
        SState_Info(ctx, "  SPBuf_Init: Too many colors:%d\n", samples);
        return nullptr;
    }
    if (samples < 1 || width < 1 || height < 1 || rowsKept < 1) {
        SState_Info(ctx, "  SPBuf_Init: Bad geometry: %s\n", name);
        return nullptr;
    }
    SPBuf* b = static_cast<SPBuf*>(SState_Calloc(ctx, 1, sizeof(SPBuf)));
    b->ctx = ctx;
    b->wordType = wordType;
    b->writer = 1;
    // The pointer is kept, not the text, and closing does not free it; it stays the caller's.
    b->photometry = photometry;
    b->samples = samples;
    b->bits = bits;
    b->width = width;
    b->height = height;
    b->pixelsPerWord = ppw;
    b->interleaved = interleaved ? 1 : 0;
    // Rounded up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2.
    b->lineBytes = (width * bits * (interleaved ? samples : 1) + 7) / 8;
    b->firstKept = -1;
    b->lastWritten = -1;
    b->lastMargin = -1;
    b->rowsKept = rowsKept;
    b->wordsPerRow = (width + ppw - 1) / ppw;
    b->stride = b->wordsPerRow + 2 * kSPBufMargin;
    const int perRow = interleaved ? 1 : samples;
    b->words = static_cast<unsigned char*>(SState_CallocLrg(
        ctx, static_cast<size_t>(rowsKept) * perRow * b->stride, static_cast<size_t>(wordType)));
    b->name = baseName != nullptr ? SState_StrCat(ctx, baseName, suffix != nullptr ? suffix : "",
                                                  static_cast<const char*>(nullptr))
                                  : SState_StrDup(ctx, "NULL");
    // The base name "-" (standard output elsewhere) dumps nothing: the library writes no host stream.
    if (baseName != nullptr && std::strcmp(baseName, "-") != 0) {
        b->dumpLine =
            static_cast<unsigned char*>(SState_Calloc(ctx, static_cast<size_t>(b->lineBytes) + 4, 1));
        {
            char* path = SState_StrAddSuffix(ctx, b->name, ".int");
            b->dump = std::fopen(path, "wb");
            if (b->dump == nullptr) {
                SState_Message(ctx, "SPBuf_OpenOut: Could not open file: %s for writing.\n", path);
                // NLay_Fail does not return, so the path is released first, after the message has
                // used it.
                SState_Free(ctx, path);
                NLay_Fail(ctx, kSPBufUnit, __LINE__);
            }
            SState_Free(ctx, path);
            SState_TrackFile(ctx, b->dump);
        }
        // The header goes out before any row can be dumped, as rows are simply appended to the
        // file.
        WriteDumpHeader(b);
    }
    return b;
}

// The pointer stays good until row y + rowsKept is asked for, which takes over its slot.
unsigned char* SPBuf_DstScanUCh(SPBuf* b, int y, int s) {
    CheckType(b, 1, "  SPBuf_DstScanUCh: Not Type UChar: %s\n", __LINE__);
    return Dst(b, y, s);
}

uint32_t* SPBuf_DstScanInt(SPBuf* b, int y, int s) {
    CheckType(b, 4, "  SPBuf_DstScanInt: Not Type Int: %s\n", __LINE__);
    return reinterpret_cast<uint32_t*>(Dst(b, y, s));
}

// The row can be read kSPBufMargin words past either end. Words stored after this call do not
// reach the margins unless the row is asked for again through the writing side.
unsigned char* SPBuf_SrcScanUCh(SPBuf* b, int y, int s) {
    CheckType(b, 1, "  SPBuf_SrcScanUCh: Not Type UChar: %s\n", __LINE__);
    return Src(b, y, s);
}

uint32_t* SPBuf_SrcScanInt(SPBuf* b, int y, int s) {
    CheckType(b, 4, "  SPBuf_SrcScanInt: Not Type Int: %s\n", __LINE__);
    return reinterpret_cast<uint32_t*>(Src(b, y, s));
}

// Returns null in every case, so the caller can clear its pointer by assigning the result.
SPBuf* SPBuf_Close(SPBuf* b) {
    if (b == nullptr)
        return nullptr;
    SState* ctx = b->ctx;
    if (b->lastWritten != b->height - 1)
        SState_Info(ctx, "  SPBuf_Close WARNING: %s was incompletely defined\n", b->name);
    // lastMargin also shows how far reading went; -1 means no margins are in place, and then there
    // is no warning.
    if (b->lastMargin >= 0 && b->lastMargin != b->height - 1)
        SState_Info(ctx, "  SPBuf_Close WARNING: %s was incompletely read\n", b->name);
    if (b->dump != nullptr) {
        // Continues where the ring's evictions stopped, so a completely written image is dumped
        // once and in order. With height 10 and rowsKept 4, rows 0 to 5 went out during writing
        // and 6 to 9 follow here.
        for (int y = b->firstKept < 0 ? 0 : b->firstKept; y < b->height; ++y)
            DumpRow(b, y);
        if (b->dumpIsStdout)
            std::fflush(b->dump);
        else
            SState_CloseFile(ctx, b->dump);
        b->dump = nullptr;
    }
    SState_Free(ctx, b->dumpLine);
    SState_FreeLrg(ctx, b->words);
    SState_Free(ctx, b->name);
    SState_Free(ctx, b);
    return nullptr;
}
