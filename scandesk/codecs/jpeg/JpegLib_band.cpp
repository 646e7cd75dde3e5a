// The bands of the JPEG library: where the caller's pixels lie in its streams, and how they move
// between those streams and the block buffers of the coding loops. Three layouts: Pixel (one
// stream, the components of a pixel next to one another), Separate (one stream per component,
// each holding one plane) and Plane (the planes one after another in one stream).

#include <cstdio>
#include <cstring>

#include "scandesk/Common/ComMem.h"
#include "scandesk/codecs/jpeg/JpegLib.h"
#include "scandesk/codecs/jpeg/JpegLib_internal.h"

using namespace jpeg_internal;

namespace {

// Moves pixel rows between the caller's streams and the planes of a block buffer, through one
// table of function pointers per layout. The base table holds neutral entries; the other classes
// fill their own table from their parent and then override what differs. Rows can be read in
// order, where a row counter and a skip kept in the band carry the position, or as block rows,
// which seek to absolute places. Files may stand behind memory windows meanwhile; closing writes
// changed windows back and restores the streams. The int functions return 1 for success and 0 for
// failure.
int BandFail(int32_t code) {
    JpegLib_SetError(code);
    return 0;
}

int32_t Width(const JpegBand* band) {
    return static_cast<int32_t>(band->size.width);
}
// Computed in 64 bits, since the product can pass 32 bits: 70000 x 70000 gives 4900000000.
int64_t PlaneBytes(const JpegBand* band) {
    return int64_t{band->size.width} * band->size.height;
}

// ---- base class ----------------------------------------------------------------------------

void BandDestroy(JpegBand* band) {
    // Frees only the record; the streams stay with the caller who set them.
    ComMem_Free(band);
}

// Checks a band before coding and, when compressing, completes its region. For decompression a
// layout and at least one stream are enough, because size and region are not looked at in that
// case.
int BandValidate(JpegBand* band, int compress) {
    if (band->layout == 0)
        return BandFail(kJpegErrBandLayout);
    if (band->streamCount == 0)
        return BandFail(kJpegErrStream);
    if (!compress)
        return 1;
    if (band->size.width == 0 || band->size.height == 0)
        return BandFail(kJpegErrImageSize);
    JpegRect& r = band->region;
    // Four zeros mean the whole image and are replaced in the band itself, so that the row
    // functions can rely on region.width and region.height. For a 640 x 480 image the region
    // becomes (0, 0)+640x480.
    if (r.x == 0 && r.y == 0 && r.width == 0 && r.height == 0) {
        r = {0, 0, static_cast<int32_t>(band->size.width), static_cast<int32_t>(band->size.height)};
    }
    // The signs are tested first, because the casts to unsigned would turn a negative value into a
    // huge one. The sums are made in 64 bits so that they cannot wrap. In an image 640 wide, x 600
    // with width 40 passes, while width 41 ends at 641 and fails.
    if (r.x < 0 || r.y < 0 || r.width < 0 || r.height < 0 || static_cast<uint32_t>(r.x) >= band->size.width ||
        static_cast<uint32_t>(r.y) >= band->size.height ||
        static_cast<uint64_t>(r.x) + r.width > band->size.width ||
        static_cast<uint64_t>(r.y) + r.height > band->size.height) {
        return BandFail(kJpegErrRegion);
    }
    return 1;
}

// The neutral entries succeed without doing anything, so a caller can go through the table without
// testing for null, and a layout overrides only the steps it really has.
int BandNothing(JpegBand*) {
    return 1;
}
int BandNothingMode(JpegBand*, int, int32_t) {
    return 1;
}
int BandNothingBuffer(JpegBand*, JpegBlockBuffer*) {
    return 1;
}
int BandNothingSlot(JpegBand*, JpegBlockBuffer*, int32_t) {
    return 1;
}
int BandNothingRows(JpegBand*, int32_t, int32_t) {
    return 1;
}

const char* LayoutName(int32_t layout) {
    return layout == kJpegBandSeparate ? "Separate"
           : layout == kJpegBandPlane  ? "Plane"
           : layout == kJpegBandPixel  ? "Pixel"
                                       : "Unknown";
}

void BandDump(JpegBand* band) {
    std::fprintf(stderr, "<<<<<<<<<< ORIGINAL IMAGE [%s] >>>>>>>>>>\n", LayoutName(band->layout));
    std::fprintf(stderr, "[#Streams:%d] ", band->streamCount);
    std::fprintf(stderr, "[Size:%dx%d] ", band->size.width, band->size.height);
    std::fprintf(stderr, "[Region:(%d,%d)+%dx%d]\n", band->region.x, band->region.y, band->region.width,
                 band->region.height);
    const int32_t unit = band->resolution.unit;
    std::fprintf(stderr, "[Resolution:H%dxV%d(%s)] ", band->resolution.x, band->resolution.y,
                 unit == 1   ? "dots/inch"
                 : unit == 2 ? "dots/cm"
                             : "Unknown");
    std::fprintf(stderr, "[#Compo:%d] ", band->components);
    std::fprintf(stderr, "[Color:%s]\n",
                 band->colour == 1   ? "Grayscale"
                 : band->colour == 2 ? "RGB"
                 : band->colour == 3 ? "YCbCr"
                                     : "Unknown");
}

// The four classes share this function, since the layouts differ in their tables and not in their
// record.
JpegBand* CreateBandRecord() {
    return static_cast<JpegBand*>(ComMem_Alloc(sizeof(JpegBand), 1));
}

// Sets the method slots of whichever class record is passed. The derived initialisers call it with
// their own record, so the slots they leave alone keep these entries.
void InitialiseBaseBand(JpegBandClass* cls) {
    cls->Destroy = BandDestroy;
    cls->Validate = BandValidate;
    cls->Begin = BandNothing;
    cls->OpenInput = BandNothingMode;
    cls->CloseInput = BandNothing;
    cls->ReadRow = BandNothingSlot;
    cls->ReadBlockRows = BandNothingBuffer;
    cls->OpenOutput = BandNothingMode;
    cls->CloseOutput = BandNothing;
    cls->WriteRow = BandNothingSlot;
    cls->WriteBlockRows = BandNothingBuffer;
    cls->PrepareRows = BandNothingRows;
    cls->Flush = BandNothing;
    cls->Dump = BandDump;
}

// ---- windows -------------------------------------------------------------------------------

// Replaces streams [0, count) of a band over files by windows of `bytes` bytes each.
int OpenWindows(JpegBand* band, int32_t count, int64_t bytes) {
    // The window capacity is handed on as int32_t, so the byte count has to fit there.
    if (band->streamCount < count || bytes < 0 || bytes > 0x7FFFFFFF)
        return BandFail(kJpegErrStream);
    for (int32_t i = 0; i < count; ++i) {
        JpegStream* s = band->streams[i];
        // Streams of other kinds, an open window among them, stay as they are, so a second call
        // does not stack windows.
        if (s->kind != kJpegStreamFile)
            continue;
        // A window of 0 bytes still asks for 1, so nullptr means a lack of memory and not an empty
        // request.
        auto* buffer = static_cast<uint8_t*>(ComMem_Alloc(bytes > 0 ? static_cast<uint32_t>(bytes) : 1u, 0));
        JpegStream* window = buffer == nullptr
                                 ? nullptr
                                 : JpegLib_CreateWindowStream(s, buffer, static_cast<int32_t>(bytes), 1);
        // Covers both failures, no buffer and no window. Windows already placed for earlier
        // streams stay in the band until CloseWindows takes them out.
        if (window == nullptr) {
            ComMem_Free(buffer);
            return BandFail(kJpegErrNoMemory);
        }
        band->streams[i] = window;
    }
    return 1;
}

// Puts the underlying streams back; a window written to is written back first.
int CloseWindows(JpegBand* band) {
    // The result is collected instead of returned early, so that the remaining streams are still
    // put back after a failed flush.
    int ok = 1;
    for (int32_t i = 0; i < band->streamCount; ++i) {
        JpegStream* s = band->streams[i];
        if (s == nullptr || s->kind != kJpegStreamWindow)
            continue;
        if (s->windowDirty && s->ops->flush(s) != 0)
            ok = 0;
        // The covered stream has to be taken out of the window before the window is destroyed.
        band->streams[i] = s->underlying;
        JpegLib_DestroyStream(s);
    }
    return ok;
}

// Loads image rows [first, first + rows) into every window, `rowBytes` bytes a row.
int LoadWindows(JpegBand* band, int32_t first, int32_t rows, int64_t rowBytes) {
    for (int32_t i = 0; i < band->streamCount; ++i) {
        JpegStream* s = band->streams[i];
        if (s->kind != kJpegStreamWindow)
            continue;
        // With 640 pixels of 3 components a row has 1920 bytes, so 16 rows from row 16 on start
        // 30720 bytes after the base offset and take 30720 bytes.
        const int64_t origin = band->baseOffset + int64_t{first} * rowBytes;
        const int64_t length = int64_t{rows} * rowBytes;
        // Stream positions are int32_t, and the length may not pass the capacity fixed by
        // OpenWindows: a caller cannot prepare more rows than it opened the band for.
        if (origin > 0x7FFFFFFF || length > s->windowCapacity)
            return BandFail(kJpegErrStream);
        if (!JpegLib_LoadWindow(s, static_cast<int32_t>(origin), static_cast<int32_t>(length)))
            return 0;
    }
    return 1;
}

// ---- Pixel layout --------------------------------------------------------------------------
// Pixel (x, y) lies at base + components x (y x width + x) of the one stream.

int64_t PixelOffset(const JpegBand* band, int64_t x, int64_t y) {
    // With 640 pixels of 3 components a row, pixel (10, 2) lies 3 x (2 x 640 + 10) = 3870 bytes
    // after the base offset.
    return band->baseOffset + int64_t{band->components} * (y * band->size.width + x);
}

// The part of a buffer placed at (x, y) of the region that lies inside the region.
bool ClipToRegion(const JpegBand* band, JpegBlockBuffer* buf, int32_t* w, int32_t* h) {
    *w = buf->width;
    *h = buf->height;
    // A buffer 16 wide at x 632 of a region 640 wide keeps 8 columns.
    if (buf->x + *w > band->region.width)
        *w = band->region.width - buf->x;
    if (buf->y + *h > band->region.height)
        *h = band->region.height - buf->y;
    // False means that nothing is left inside; *w and *h may then be negative and are no sizes.
    return *w > 0 && *h > 0;
}

// A band's components fit the buffer's planes.
bool ComponentsFit(const JpegBand* band, const JpegBlockBuffer* buf) {
    // The limit of four planes also bounds the pieces of 512 x 4 bytes in the interleaved
    // functions.
    return band->components >= 1 && band->components <= buf->planeCount && buf->planeCount <= 4;
}

// Row `slot` of a buffer holds `width` samples.
bool RowFits(const JpegBlockBuffer* buf, int32_t slot, int64_t width) {
    // Readers pass the width of the region and writers that of the image, which is what they move.
    return slot >= 0 && slot < buf->height && width >= 0 && width <= buf->width;
}

// The valid part of a buffer lies inside it.
bool ValidPartFits(const JpegBlockBuffer* buf) {
    return buf->validWidth >= 0 && buf->validWidth <= buf->width && buf->validHeight >= 0 &&
           buf->validHeight <= buf->height;
}

// Moves one row of `width` pixels between the stream, where the components of a pixel stand
// together, and the buffer's planes (row `row`), 512 pixels at a time.
int ReadInterleavedRow(JpegStream* s, JpegBlockBuffer* buf, int32_t row, int32_t width, int32_t comps) {
    // Room for 512 pixels of four components, so callers have to check ComponentsFit first.
    uint8_t piece[512 * 4];
    for (int32_t x = 0; x < width;) {
        // A row of 1300 pixels moves as 512, 512 and 276.
        const int32_t n = width - x < 512 ? width - x : 512;
        // The read gets the address of this pointer and may leave it pointing elsewhere. It is
        // therefore set anew for each piece, and the samples are taken from p and not from piece.
        uint8_t* p = piece;
        if (s->ops->read(s, &p, n * comps) != n * comps)
            return BandFail(kJpegErrRead);
        for (int32_t i = 0; i < n; ++i) {
            for (int32_t c = 0; c < comps; ++c)
                buf->planes[c][row * buf->width + x + i] = p[i * comps + c];
        }
        x += n;
    }
    return 1;
}

// The reverse of ReadInterleavedRow: the samples of a pixel are gathered from the planes before
// each write. When a write comes up short the row fails, with its earlier pieces already written.
int WriteInterleavedRow(JpegStream* s, const JpegBlockBuffer* buf, int32_t row, int32_t width,
                        int32_t comps) {
    uint8_t piece[512 * 4];
    for (int32_t x = 0; x < width;) {
        const int32_t n = width - x < 512 ? width - x : 512;
        for (int32_t i = 0; i < n; ++i) {
            for (int32_t c = 0; c < comps; ++c)
                piece[i * comps + c] = buf->planes[c][row * buf->width + x + i];
        }
        if (s->ops->write(s, piece, n * comps) != n * comps)
            return BandFail(kJpegErrWrite);
        x += n;
    }
    return 1;
}

// Seeks to an absolute place for each row, so block rows can be read in any order and without the
// row counter. The buffer's x and y count from the corner of the region.
int PixelReadBlockRows(JpegBand* band, JpegBlockBuffer* buf) {
    JpegStream* s = band->streams[0];
    const int32_t comps = band->components;
    const int32_t x0 = band->region.x + buf->x, y0 = band->region.y + buf->y;
    int32_t w, h;
    if (!ClipToRegion(band, buf, &w, &h) || !ComponentsFit(band, buf))
        return BandFail(kJpegErrRead);
    // At the right and lower edges a buffer may be filled only in part; the valid size records how
    // much of it holds image samples.
    buf->validWidth = w;
    buf->validHeight = h;
    for (int32_t y = 0; y < h; ++y) {
        if (s->ops->seek(s, static_cast<int32_t>(PixelOffset(band, x0, y0 + y)), 0) != 0)
            return 0;
        if (!ReadInterleavedRow(s, buf, y, w, comps))
            return 0;
    }
    return 1;
}

// Writes the valid part only, so padding beyond the image edge stays out of the stream. Unlike in
// reading, the buffer's place counts from the corner of the image and the region plays no part.
int PixelWriteBlockRows(JpegBand* band, JpegBlockBuffer* buf) {
    JpegStream* s = band->streams[0];
    const int32_t comps = band->components;
    if (!ComponentsFit(band, buf) || !ValidPartFits(buf))
        return BandFail(kJpegErrWrite);
    for (int32_t y = 0; y < buf->validHeight; ++y) {
        if (s->ops->seek(s, static_cast<int32_t>(PixelOffset(band, buf->x, buf->y + y)), 0) != 0)
            return 0;
        if (!WriteInterleavedRow(s, buf, y, buf->validWidth, comps))
            return 0;
    }
    return 1;
}

// Reads the next region row from where the stream stands. PixelBegin has to have put the stream on
// the first pixel of the region and cleared the counter, and the rows have to be taken in order.
int PixelReadRow(JpegBand* band, JpegBlockBuffer* buf, int32_t slot) {
    JpegStream* s = band->streams[0];
    const int32_t comps = band->components;
    if (!ComponentsFit(band, buf) || !RowFits(buf, slot, band->region.width))
        return BandFail(kJpegErrRead);
    if (band->rowCounter == 0) {
        // The distance from the end of one region row to the start of the next. For an image 640
        // wide, a region 600 wide and 3 components it is 40 x 3 = 120 bytes. It is skipped before
        // each row but the first, so no seek goes beyond the last row.
        band->rowSkip = (Width(band) - band->region.width) * comps;
    } else if (band->rowSkip != 0 && s->ops->seek(s, band->rowSkip, 1) != 0) {
        return 0;
    }
    if (!ReadInterleavedRow(s, buf, slot, band->region.width, comps))
        return 0;
    ++band->rowCounter;
    return 1;
}

// Writes a full image row at the current position without a seek, so the rows have to arrive from
// top to bottom.
int PixelWriteRow(JpegBand* band, JpegBlockBuffer* buf, int32_t slot) {
    JpegStream* s = band->streams[0];
    const int32_t comps = band->components;
    if (!ComponentsFit(band, buf) || !RowFits(buf, slot, band->size.width))
        return BandFail(kJpegErrWrite);
    return WriteInterleavedRow(s, buf, slot, Width(band), comps);
}

// Moves the stream from the first pixel of the image to the first of the region. The seek is
// relative, so the stream has to stand on the first image pixel when this is called; a second call
// would move it again.
int PixelBegin(JpegBand* band) {
    if (band->region.x > 0 || band->region.y > 0) {
        JpegStream* s = band->streams[0];
        const int64_t skip =
            (int64_t{band->region.x} + int64_t{band->region.y} * band->size.width) * band->components;
        if (s->ops->seek(s, static_cast<int32_t>(skip), 1) != 0)
            return 0;
    }
    band->rowCounter = 0;
    return 1;
}

// Only a file opened with mode 1 gets a window; other streams are used directly. The window holds
// whole image rows, not region rows, because LoadWindows loads whole rows.
int PixelOpen(JpegBand* band, int mode, int32_t rows) {
    if (mode != 1 || band->streams[0] == nullptr || band->streams[0]->kind != kJpegStreamFile)
        return 1;
    return OpenWindows(band, 1, int64_t{rows} * band->components * band->size.width);
}

int PixelPrepareRows(JpegBand* band, int32_t first, int32_t rows) {
    return LoadWindows(band, first, rows, int64_t{band->components} * band->size.width);
}

// Stream operations report success as 0, which becomes the band's 1 here.
int PixelFlush(JpegBand* band) {
    return band->streams[0]->ops->flush(band->streams[0]) == 0 ? 1 : 0;
}

void InitialisePixelBand(JpegBandClass* cls) {
    // Has to come first: it writes the slots assigned below and would undo the overrides if it ran
    // after them. Destroy, Validate and Dump stay those of the base class.
    cls->parent->initialise(cls);
    cls->Begin = PixelBegin;
    cls->OpenInput = PixelOpen;
    cls->CloseInput = CloseWindows;
    cls->OpenOutput = PixelOpen;
    cls->CloseOutput = CloseWindows;
    cls->ReadRow = PixelReadRow;
    cls->ReadBlockRows = PixelReadBlockRows;
    cls->WriteRow = PixelWriteRow;
    cls->WriteBlockRows = PixelWriteBlockRows;
    cls->PrepareRows = PixelPrepareRows;
    cls->Flush = PixelFlush;
}

// ---- Separate layout -----------------------------------------------------------------------
// One stream per component; pixel (x, y) of plane c lies at base + y x width + x of stream c.

int64_t PlaneOffset(const JpegBand* band, int64_t x, int64_t y) {
    // Unlike PixelOffset this has no component factor: in a plane 640 wide, sample (10, 2) lies
    // 1290 bytes after the base offset.
    return band->baseOffset + y * band->size.width + x;
}

// Adds to the base checks that there is one stream per component and, for compression, that each
// is long enough for a plane, which is 307200 bytes for 640 x 480.
int SeparateValidate(JpegBand* band, int compress) {
    if (!BandValidate(band, compress))
        return 0;
    if (band->streamCount != band->components)
        return BandFail(kJpegErrStream);
    if (compress) {
        for (int32_t i = 0; i < band->streamCount; ++i) {
            JpegStream* s = band->streams[i];
            if (s->ops->size(s) < PlaneBytes(band))
                return BandFail(kJpegErrShortFile);
        }
    }
    return 1;
}

// The planes have equal size and one byte per sample, so the same distance applies to each stream.
// As in PixelBegin the seek is relative and counts from the first sample.
int SeparateBegin(JpegBand* band) {
    if (band->region.x > 0 || band->region.y > 0) {
        const int64_t skip = int64_t{band->region.x} + int64_t{band->region.y} * band->size.width;
        for (int32_t i = 0; i < band->streamCount; ++i) {
            if (band->streams[i]->ops->seek(band->streams[i], static_cast<int32_t>(skip), 1) != 0)
                return 0;
        }
    }
    band->rowCounter = 0;
    return 1;
}

// Stream 0 decides for all whether windows are wanted, but OpenWindows still looks at the kind of
// each stream.
int SeparateOpen(JpegBand* band, int mode, int32_t rows) {
    if (mode != 1 || band->streams[0] == nullptr || band->streams[0]->kind != kJpegStreamFile)
        return 1;
    return OpenWindows(band, band->streamCount, int64_t{rows} * band->size.width);
}

int SeparateReadRow(JpegBand* band, JpegBlockBuffer* buf, int32_t slot) {
    if (!ComponentsFit(band, buf) || band->components > band->streamCount ||
        !RowFits(buf, slot, band->region.width)) {
        return BandFail(kJpegErrRead);
    }
    for (int32_t c = 0; c < band->components; ++c) {
        JpegStream* s = band->streams[c];
        // The planes share the counter and the skip, so the counter may rise only after the loop.
        // Raised inside it, the second plane would skip before its first row.
        if (band->rowCounter == 0) {
            band->rowSkip = Width(band) - band->region.width;
        } else if (band->rowSkip != 0 && s->ops->seek(s, band->rowSkip, 1) != 0) {
            return 0;
        }
        uint8_t* row = buf->planes[c] + slot * buf->width;
        for (int32_t x = 0; x < band->region.width;) {
            const int32_t n = band->region.width - x < 512 ? band->region.width - x : 512;
            // The pointer starts in the plane itself, so a read that fills the given memory needs
            // no copy. Only when the read has moved the pointer are the samples copied over.
            uint8_t* p = row + x;
            if (s->ops->read(s, &p, n) != n)
                return BandFail(kJpegErrRead);
            if (p != row + x)
                std::memcpy(row + x, p, static_cast<size_t>(n));
            x += n;
        }
    }
    ++band->rowCounter;
    return 1;
}

// Works plane by plane with an absolute seek for each row, and sets the valid size as
// PixelReadBlockRows does.
int SeparateReadBlockRows(JpegBand* band, JpegBlockBuffer* buf) {
    const int32_t x0 = band->region.x + buf->x, y0 = band->region.y + buf->y;
    int32_t w, h;
    if (!ClipToRegion(band, buf, &w, &h) || !ComponentsFit(band, buf) ||
        band->components > band->streamCount) {
        return BandFail(kJpegErrRead);
    }
    buf->validWidth = w;
    buf->validHeight = h;
    for (int32_t c = 0; c < band->components; ++c) {
        JpegStream* s = band->streams[c];
        for (int32_t y = 0; y < h; ++y) {
            if (s->ops->seek(s, static_cast<int32_t>(PlaneOffset(band, x0, y0 + y)), 0) != 0)
                return 0;
            uint8_t* row = buf->planes[c] + y * buf->width;
            uint8_t* p = row;
            if (s->ops->read(s, &p, w) != w)
                return BandFail(kJpegErrRead);
            if (p != row)
                std::memcpy(row, p, static_cast<size_t>(w));
        }
    }
    return 1;
}

// Writes one row of one plane at the stream's current position, in pieces of at most 512 bytes. A
// width of 0 writes nothing and succeeds.
int WritePlaneRow(JpegStream* s, const uint8_t* row, int32_t width) {
    for (int32_t x = 0; x < width;) {
        const int32_t n = width - x < 512 ? width - x : 512;
        if (s->ops->write(s, row + x, n) != n)
            return BandFail(kJpegErrWrite);
        x += n;
    }
    return 1;
}

// Each stream receives one plane only, so the end of one row is the start of the next and no seek
// is needed as long as the rows come in order.
int SeparateWriteRow(JpegBand* band, JpegBlockBuffer* buf, int32_t slot) {
    if (!ComponentsFit(band, buf) || band->components > band->streamCount ||
        !RowFits(buf, slot, band->size.width)) {
        return BandFail(kJpegErrWrite);
    }
    for (int32_t c = 0; c < band->components; ++c) {
        if (!WritePlaneRow(band->streams[c], buf->planes[c] + slot * buf->width, Width(band)))
            return 0;
    }
    return 1;
}

// Stores the valid part at its place in the image, each plane in its own stream.
int SeparateWriteBlockRows(JpegBand* band, JpegBlockBuffer* buf) {
    if (!ComponentsFit(band, buf) || band->components > band->streamCount || !ValidPartFits(buf))
        return BandFail(kJpegErrWrite);
    for (int32_t c = 0; c < band->components; ++c) {
        JpegStream* s = band->streams[c];
        for (int32_t y = 0; y < buf->validHeight; ++y) {
            if (s->ops->seek(s, static_cast<int32_t>(PlaneOffset(band, buf->x, buf->y + y)), 0) != 0)
                return 0;
            if (!WritePlaneRow(s, buf->planes[c] + y * buf->width, buf->validWidth))
                return 0;
        }
    }
    return 1;
}

// A row in one stream is as many bytes as the image is wide, whatever the number of components.
int SeparatePrepareRows(JpegBand* band, int32_t first, int32_t rows) {
    return LoadWindows(band, first, rows, band->size.width);
}

// Goes on after a failure so that the other streams are still flushed.
int SeparateFlush(JpegBand* band) {
    int ok = 1;
    for (int32_t i = 0; i < band->streamCount; ++i) {
        if (band->streams[i]->ops->flush(band->streams[i]) != 0)
            ok = 0;
    }
    return ok;
}

void InitialiseSeparateBand(JpegBandClass* cls) {
    cls->parent->initialise(cls);
    cls->Validate = SeparateValidate;
    cls->Begin = SeparateBegin;
    cls->OpenInput = SeparateOpen;
    cls->CloseInput = CloseWindows;
    cls->OpenOutput = SeparateOpen;
    cls->CloseOutput = CloseWindows;
    cls->ReadRow = SeparateReadRow;
    cls->ReadBlockRows = SeparateReadBlockRows;
    cls->WriteRow = SeparateWriteRow;
    cls->WriteBlockRows = SeparateWriteBlockRows;
    cls->PrepareRows = SeparatePrepareRows;
    cls->Flush = SeparateFlush;
}

// ---- Plane layout --------------------------------------------------------------------------
// The planes lie one after another in one stream: plane c starts c x width x height bytes after
// plane 0. Reading goes through a second stream per further plane (made by Begin, closed by
// CloseInput); writing goes through the one stream.

// Destroys the second streams the band made (never the caller's).
void DestroyPlaneStreams(JpegBand* band) {
    // The flag tells that the streams from index 1 on were made by PlaneBegin. Without it they may
    // be the caller's and must not be destroyed.
    if (!band->ownsPlaneStreams)
        return;
    for (int32_t i = 1; i < band->streamCount; ++i) {
        JpegLib_DestroyStream(band->streams[i]);
        band->streams[i] = nullptr;
    }
    band->streamCount = band->streamCount > 0 ? 1 : 0;
    band->ownsPlaneStreams = 0;
}

// Gives each further plane a stream of its own, after which the Separate functions can read the
// planes as if they came from separate sources. It has to run before OpenInput, which makes
// windows only for the streams counted by then.
int PlaneBegin(JpegBand* band) {
    if (band->components < 1 || band->components > 4)
        return BandFail(kJpegErrStream);
    // Streams from an earlier pass go first, or their pointers would be overwritten and lost.
    DestroyPlaneStreams(band);
    band->streamCount = band->streamCount > 0 ? 1 : 0;
    // Set before the loop, so that after a failure halfway DestroyPlaneStreams still cleans up the
    // streams made so far.
    band->ownsPlaneStreams = 1;
    for (int32_t c = 1; c < band->components; ++c) {
        JpegStream* s = JpegLib_ReopenStream(band->streams[0]);
        if (s == nullptr)
            return 0;
        band->streams[c] = s;
        // Counted before narrow is tried, so that this stream is destroyed too if narrow fails.
        band->streamCount = c + 1;
        // In a 640 x 480 image plane 2 starts at 614400. The reading functions add no plane start
        // of their own, so the stream's origin has to be moved there.
        const int64_t start = PlaneBytes(band) * c;
        if (start > 0x7FFFFFFF || s->ops->narrow(s, static_cast<int32_t>(start)) != 0)
            return 0;
    }
    return SeparateBegin(band);
}

int PlaneCloseInput(JpegBand* band) {
    // The windows have to go first, since they cover the second streams. The other order would
    // destroy the windows and lose the streams beneath them.
    const int ok = CloseWindows(band);
    DestroyPlaneStreams(band);
    return ok;
}

int PlaneOpenOutput(JpegBand* band, int, int32_t) {
    // PlaneWriteRow computes its places from this counter, so each output pass has to start it at
    // 0.
    band->rowCounter = 0;
    band->rowSkip = static_cast<int32_t>(PlaneBytes(band) - band->size.width);
    return 1;
}

// Row `row counter` of every plane, each at its own place in the one stream.
int PlaneWriteRow(JpegBand* band, JpegBlockBuffer* buf, int32_t slot) {
    JpegStream* s = band->streams[0];
    if (!ComponentsFit(band, buf) || !RowFits(buf, slot, band->size.width))
        return BandFail(kJpegErrWrite);
    for (int32_t c = 0; c < band->components; ++c) {
        // Row 5 of plane 1 in a 640 x 480 image lies 307200 + 5 x 640 = 310400 bytes after the
        // base offset. The seek is absolute because successive writes go to different planes.
        const int64_t at =
            band->baseOffset + PlaneBytes(band) * c + int64_t{band->rowCounter} * band->size.width;
        if (at > 0x7FFFFFFF || s->ops->seek(s, static_cast<int32_t>(at), 0) != 0)
            return 0;
        if (!WritePlaneRow(s, buf->planes[c] + slot * buf->width, Width(band)))
            return 0;
    }
    // Raised once per call, after the loop, since the planes share the row number.
    ++band->rowCounter;
    return 1;
}

// Here one stream holds the planes, so the start of the plane is added to the offset inside it.
int PlaneWriteBlockRows(JpegBand* band, JpegBlockBuffer* buf) {
    JpegStream* s = band->streams[0];
    if (!ComponentsFit(band, buf) || !ValidPartFits(buf))
        return BandFail(kJpegErrWrite);
    for (int32_t c = 0; c < band->components; ++c) {
        for (int32_t y = 0; y < buf->validHeight; ++y) {
            const int64_t at = PlaneBytes(band) * c + PlaneOffset(band, buf->x, buf->y + y);
            if (at > 0x7FFFFFFF || s->ops->seek(s, static_cast<int32_t>(at), 0) != 0)
                return 0;
            if (!WritePlaneRow(s, buf->planes[c] + y * buf->width, buf->validWidth))
                return 0;
        }
    }
    return 1;
}

// Second streams may still exist here, for example when PlaneBegin failed or the input was not
// closed.
void DestroyPlaneBand(JpegBand* band) {
    DestroyPlaneStreams(band);
    ComMem_Free(band);
}

// Reading borrows the Separate functions, because PlaneBegin has given each plane a stream;
// writing has its own, because it works on the single stream. Validate stays that of the base
// class, as one stream serves several components.
void InitialisePlaneBand(JpegBandClass* cls) {
    cls->parent->initialise(cls);
    cls->Destroy = DestroyPlaneBand;
    cls->Begin = PlaneBegin;
    // Reading may go through windows as in the Separate layout; they are loaded the same way.
    cls->OpenInput = SeparateOpen;
    cls->PrepareRows = SeparatePrepareRows;
    cls->CloseInput = PlaneCloseInput;
    cls->OpenOutput = PlaneOpenOutput;
    cls->CloseOutput = BandNothing;
    cls->ReadRow = SeparateReadRow;
    cls->ReadBlockRows = SeparateReadBlockRows;
    cls->WriteRow = PlaneWriteRow;
    cls->WriteBlockRows = PlaneWriteBlockRows;
}

// Only the parent, the initialiser and the create function are set here; the method slots are
// filled by InitialiseBandClasses.
JpegBandClass g_baseBand = {nullptr, InitialiseBaseBand, CreateBandRecord};
JpegBandClass g_separateBand = {&g_baseBand, InitialiseSeparateBand, CreateBandRecord};
JpegBandClass g_planeBand = {&g_baseBand, InitialisePlaneBand, CreateBandRecord};
JpegBandClass g_pixelBand = {&g_baseBand, InitialisePixelBand, CreateBandRecord};
// Ordered by layout number, since JpegLib_FindBandClass uses layout - 1 as the index.
JpegBandClass* const g_bandRegistry[4] = {&g_baseBand, &g_separateBand, &g_planeBand, &g_pixelBand};

} // namespace

namespace jpeg_internal {
// Has to run before a band's methods are called. The order of the classes does not matter, because
// each runs its parent's initialiser on its own record.
void InitialiseBandClasses() {
    for (JpegBandClass* cls : g_bandRegistry)
        cls->initialise(cls);
}
} // namespace jpeg_internal

JpegBandClass* JpegLib_FindBandClass(int32_t layout) {
    // The test also keeps the index within the registry.
    if (layout < kJpegBandBase || layout > kJpegBandPixel)
        return nullptr;
    return g_bandRegistry[layout - 1];
}

JpegBand* JpegLib_CreateBand(int32_t layout) {
    if (!IsStarted()) {
        JpegLib_SetError(kJpegErrNotStarted);
        return nullptr;
    }
    JpegBandClass* cls = JpegLib_FindBandClass(layout);
    if (cls == nullptr) {
        JpegLib_SetError(kJpegErrImageFormat);
        return nullptr;
    }
    JpegBand* band = cls->create();
    if (band == nullptr)
        return nullptr;
    band->cls = cls;
    band->layout = layout;
    // Starts with three components and the colour BandDump prints as RGB; the caller still has to
    // set streams and size.
    band->components = 3;
    band->colour = 2;
    return band;
}

// Accepts nullptr. The call goes through the class, so that a Plane band also releases its second
// streams.
void JpegLib_DestroyBand(JpegBand* band) {
    if (band != nullptr)
        band->cls->Destroy(band);
}
// Copies the stream pointers into the band's four places: a count of 6 becomes 4, and -2 becomes
// 0. The streams stay the caller's.
void JpegLib_SetBandStreams(JpegBand* band, const JpegStreamList* list) {
    band->streamCount = list->count < 0 ? 0 : list->count > 4 ? 4 : list->count;
    for (int32_t i = 0; i < band->streamCount; ++i)
        band->streams[i] = list->streams[i];
}
// Leaves the region alone: one that BandValidate filled in for an earlier size stays and is
// checked against the new one.
void JpegLib_SetBandSize(JpegBand* band, JpegSize size) {
    band->size = size;
}
void JpegLib_SetBandResolution(JpegBand* band, JpegResolution resolution) {
    band->resolution = resolution;
}
// Checks nothing; BandValidate does that when compressing, and takes four zeros as the whole
// image.
void JpegLib_SetBandRect(JpegBand* band, JpegRect rect) {
    band->region = rect;
}
void JpegLib_SetBandComponents(JpegBand* band, int16_t components) {
    band->components = components;
}
int16_t JpegLib_GetBandComponents(JpegBand* band) {
    return band->components;
}
// Returns the band's own array, not a copy. While windows are open or a Plane band is reading, it
// holds those inner streams as well. The count may be left out with nullptr.
JpegStream* const* JpegLib_GetBandStreams(const JpegBand* band, int32_t* count) {
    if (count != nullptr)
        *count = band->streamCount;
    return band->streams;
}
// Points into the band, so it shows later changes and ends with the band.
const JpegSize* JpegLib_GetBandSize(const JpegBand* band) {
    return &band->size;
}
const JpegResolution* JpegLib_GetBandResolution(const JpegBand* band) {
    return &band->resolution;
}
const JpegRect* JpegLib_GetBandRect(const JpegBand* band) {
    return &band->region;
}
void JpegLib_DumpBand(JpegBand* band) {
    band->cls->Dump(band);
}
