/*
 * Decodes and codes JPEG images through a codec that works on a file stream. ReadHeader or
 * WriteHeader comes first: it creates the codec, resets the row counters and sets the direction in
 * m_reading. Rows then pass through one band buffer, m_band: DecodeBand fills it for DecodeRows to
 * copy from, while WriteRows fills it and CodeBand codes it. Decoding only runs forward, so going
 * back means reading the header again. EndRows completes the stream, frees the buffers and marks a
 * restart as pending. Further methods edit thumbnails and application segments in the coded file
 * and keep m_codedSize in step.
 */
#include "scandesk/Image/CJPEGImage.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "scandesk/Common/CComFile.h"
#include "scandesk/Common/ComErrors.h"
#include "scandesk/Common/ComMem.h"
#include "scandesk/Image/JpegStripHolder.h"
#include "scandesk/Image/Palette.h"
#include "scandesk/codecs/jpeg/JpegLib.h"
#include "scandesk/codecs/jpeg/JpegStandardTables.h"

namespace {

constexpr unsigned long kErrJpeg = ComError_Code(-3520);
// Bands of decoded rows the row cache keeps.
constexpr int32_t kCachedBands = 6;

// Each sampling value packs a component's two factors, one per byte: 0x0202 for luma beside 0x0101
// for chroma halves the chroma both ways.
struct QualityPreset {
    uint16_t lumaSampling, chromaSampling;
    uint16_t luminance[64], chrominance[64];
};

// Presets 0 (finest) to 10 (coarsest): the Annex K tables scaled to a falling quality and kept
// within 1..51, with the first values that identify presets 0, 3 and 10. Presets 6 to 10 halve
// the chrominance resolution in both directions.
struct PresetTable {
    QualityPreset presets[CJPEGImage::kPresetCount];
    // The order matters: every preset is first scaled and capped, then preset 0 is replaced whole
    // and the leading values of presets 3 and 10 are overwritten. The overrides escape the cap, so
    // they must respect the limit of 51 themselves.
    PresetTable() {
        constexpr int16_t kQuality[CJPEGImage::kPresetCount] = {99, 96, 92, 87, 80, 72, 64, 55, 45, 35, 25};
        for (int p = 0; p < CJPEGImage::kPresetCount; ++p) {
            QualityPreset& q = presets[p];
            q.lumaSampling = p < 6 ? 0x0101 : 0x0202;
            q.chromaSampling = 0x0101;
            std::memcpy(q.luminance, kJpegLuminanceQuant, sizeof(q.luminance));
            std::memcpy(q.chrominance, kJpegChrominanceQuant, sizeof(q.chrominance));
            JpegLib_ScaleQuantTable(q.luminance, kQuality[p]);
            JpegLib_ScaleQuantTable(q.chrominance, kQuality[p]);
            for (int i = 0; i < 64; ++i) {
                q.luminance[i] = std::min<uint16_t>(q.luminance[i], 51);
                q.chrominance[i] = std::min<uint16_t>(q.chrominance[i], 51);
            }
        }
        // Preset 0 quantises almost not at all: the Annex K values divided by 40, at least 1, so
        // that its first twelve luminance values are 1 and its largest is 3.
        for (int i = 0; i < 64; ++i) {
            // Integer division: 16 / 40 is 0 and is raised to 1, since a quantiser of 0 is not
            // valid; 121 / 40 gives 3.
            presets[0].luminance[i] = std::max<uint16_t>(1, kJpegLuminanceQuant[i] / 40);
            presets[0].chrominance[i] = std::max<uint16_t>(1, kJpegChrominanceQuant[i] / 40);
        }
        const uint16_t preset3Luma[8] = {4, 3, 3, 4, 6, 7, 8, 10},
                       preset3Chroma[8] = {4, 5, 8, 15, 20, 20, 17, 17};
        const uint16_t preset10Luma[8] = {20, 17, 26, 41, 51, 39, 34, 17},
                       preset10Chroma[8] = {21, 26, 33, 34, 20, 20, 17, 17};
        // Only the first eight entries are replaced; the other 56 keep their scaled values.
        std::copy(preset3Luma, preset3Luma + 8, presets[3].luminance);
        std::copy(preset3Chroma, preset3Chroma + 8, presets[3].chrominance);
        std::copy(preset10Luma, preset10Luma + 8, presets[10].luminance);
        std::copy(preset10Chroma, preset10Chroma + 8, presets[10].chrominance);
    }
};

const PresetTable& Presets() {
    // Built on first use and then shared by all images; the language guarantees a single
    // initialisation even with several threads.
    static const PresetTable table;
    return table;
}

// Installs the image's quantisation tables and the typical Huffman tables of T.81 Annex K:
// components 0 and 3 on the luminance tables, 1 and 2 on the chrominance tables.
bool InstallTables(JpegCodec* codec, const uint16_t* luminance, const uint16_t* chrominance) {
    // Once a call fails, the short circuit skips the remaining table calls and the result stays
    // false. The Huffman setters report success as a value of 0 or more, unlike the quantisation
    // setters.
    bool ok = JpegLib_SetQuantTable(codec, luminance, 0) && JpegLib_SetQuantTable(codec, chrominance, 1);
    const uint16_t quantIndex[4] = {0, 1, 1, 0};
    for (int i = 0; i < 4; ++i)
        ok = ok && JpegLib_SetQuantTableIndex(codec, i, quantIndex[i]);
    ok = ok && JpegLib_SetHuffmanTable(codec, kJpegDcLuminance, 0, 0) >= 0;
    ok = ok && JpegLib_SetHuffmanTable(codec, kJpegAcLuminance, 1, 0) >= 0;
    ok = ok && JpegLib_SetHuffmanTable(codec, kJpegDcChrominance, 0, 1) >= 0;
    ok = ok && JpegLib_SetHuffmanTable(codec, kJpegAcChrominance, 1, 1) >= 0;
    for (int i = 0; i < 4; ++i) {
        const bool luma = i == 0 || i == 3;
        // The high nibble is the table class (0 for DC, 1 for AC) and the low nibble the table
        // number, matching the last two arguments above: 0x11 is AC table 1.
        JpegLib_SetHuffmanTableIndex(codec, i, luma ? 0x00 : 0x01, luma ? 0x10 : 0x11);
    }
    return ok;
}

// A band of layout Pixel over `rows` rows of `memory`; destroyed with its stream.
struct RowBand {
    JpegStream* stream = nullptr;
    JpegBand* band = nullptr;
    RowBand(uint8_t* memory, uint32_t width, int32_t rows, int16_t components) {
        // The stream covers exactly the rows asked for: 100 pixels of 3 components over 16 rows
        // make 4800 bytes. It works on the caller's memory, which must outlive this object.
        stream = JpegLib_CreateMemoryStream(memory, static_cast<int32_t>(width * components * rows));
        band = JpegLib_CreateBand(kJpegBandPixel);
        if (stream == nullptr || band == nullptr)
            return;
        JpegLib_SetBandSize(band, {width, static_cast<uint32_t>(rows)});
        JpegLib_SetBandRect(band, {0, 0, static_cast<int32_t>(width), rows});
        const JpegStreamList list{1, {stream}};
        JpegLib_SetBandStreams(band, &list);
        JpegLib_SetBandComponents(band, components);
    }
    ~RowBand() {
        // The band goes first because it refers to the stream.
        JpegLib_DestroyBand(band);
        JpegLib_DestroyStream(stream);
    }
    // A copy would destroy the same band and stream a second time.
    RowBand(const RowBand&) = delete;
    RowBand& operator=(const RowBand&) = delete;
};

} // namespace

CJPEGImage::CJPEGImage(int32_t resolutionX, int32_t resolutionY) : CComImage(resolutionX, resolutionY) {
    // Paired with JpegLib_Term in the destructor. If this throws, the destructor does not run, so
    // a failed start is not matched by a Term call.
    if (!JpegLib_Init(1))
        ComThrow(kComErrOutOfMemory);
    // Starts with the unscaled Annex K tables; WriteHeader scales them by m_quality unless
    // explicit tables are set first.
    std::memcpy(m_luminance, kJpegLuminanceQuant, sizeof(m_luminance));
    std::memcpy(m_chrominance, kJpegChrominanceQuant, sizeof(m_chrominance));
}

CJPEGImage::~CJPEGImage() {
    DestroyCodec();
    ComMem_Free(m_band);
    ComMem_Free(m_cache);
    JpegLib_Term();
}

void CJPEGImage::DestroyCodec() {
    // The codec uses the stream, so it is destroyed first. The null pointers afterwards let the
    // other methods recognise that there is no codec.
    JpegLib_DestroyCodec(m_codec);
    JpegLib_DestroyStream(m_stream);
    m_codec = nullptr;
    m_stream = nullptr;
}

void CJPEGImage::ThrowLibraryError() {
    // A library call that fails without naming an error is the image's own refusal.
    const int32_t code = JpegLib_GetLastError();
    ComThrow(code != 0 && code != kJpegErrNone ? ComError_Code(code) : kErrJpeg);
}

void CJPEGImage::CreateCodec(int32_t fileFormat, int32_t mode) {
    DestroyCodec();
    m_codec = JpegLib_CreateCodec(fileFormat);
    if (m_codec == nullptr)
        ComThrow(kComErrOutOfMemory);
    JpegLib_SetDataFormat(m_codec, kJpegInterchange);
    // The stream runs on m_file, so callers set that member before calling this method. If a step
    // here throws, the codec already made is destroyed by the handler of ReadHeader or
    // WriteHeader.
    m_stream = JpegLib_CreateFileStream(m_file, mode);
    if (m_stream == nullptr)
        ComThrow(kComErrOutOfMemory);
    try {
        // The codec starts at the beginning of the JPEG, which is not the start of the file when a
        // derived class has put a header in front.
        m_file->SetPosition(m_baseOffset, 1);
    } catch (...) {
        // A new memory file has no block to seek in until its first byte: it is at its start.
        if (m_baseOffset != 0)
            throw;
    }
    JpegLib_SetStream(m_codec, m_stream);
}

void CJPEGImage::SelectQualityPreset(int index) {
    if (index < 0 || index >= kPresetCount)
        ComThrow(kErrJpeg);
    const QualityPreset& p = Presets().presets[index];
    m_lumaSampling = p.lumaSampling;
    m_chromaSampling = p.chromaSampling;
    std::memcpy(m_luminance, p.luminance, sizeof(m_luminance));
    std::memcpy(m_chrominance, p.chrominance, sizeof(m_chrominance));
    // Marks the tables as final, so WriteHeader does not scale them by m_quality.
    m_explicitTables = 1;
}

// A null argument leaves that table as it is. Two nulls clear the explicit flag, and the next
// WriteHeader then scales the tables currently held.
void CJPEGImage::SetQuantTables(const uint16_t* luminance, const uint16_t* chrominance) {
    if (luminance != nullptr)
        std::memcpy(m_luminance, luminance, sizeof(m_luminance));
    if (chrominance != nullptr)
        std::memcpy(m_chrominance, chrominance, sizeof(m_chrominance));
    m_explicitTables = luminance != nullptr || chrominance != nullptr ? 1 : 0;
}

// After WriteHeader has scaled the tables, or ReadHeader has loaded a file's, those values are
// what this returns. Either pointer may be null.
void CJPEGImage::GetQuantTables(uint16_t* luminance, uint16_t* chrominance) const {
    if (luminance != nullptr)
        std::memcpy(luminance, m_luminance, sizeof(m_luminance));
    if (chrominance != nullptr)
        std::memcpy(chrominance, m_chrominance, sizeof(m_chrominance));
}

void CJPEGImage::SetMarkerOrder(const int32_t codes[4]) {
    // Only stored here; WriteHeader passes the order to the codec, so it has to be set before that
    // call.
    std::memcpy(m_markerOrder, codes, sizeof(m_markerOrder));
}

int32_t CJPEGImage::BandHeight() const {
    // A vertical sampling factor of 2 gives bands of 16 rows, a factor of 1 bands of 8. Except for
    // lossless images this reads the codec, which must exist.
    return m_process == kJpegLossless ? 16 : 8 * m_codec->vMax;
}
int32_t CJPEGImage::ImageRowBytes() const {
    // Counts pixels only, without padding: 101 RGB pixels take 303 bytes. The band buffer and the
    // cache use this stride, not m_format.bytesPerRow.
    return (m_bounds.right - m_bounds.left) * (m_format.pixelType == 3 ? 1 : 3);
}

// ---- reading -------------------------------------------------------------------------------

void CJPEGImage::ReadHeader(CComFile* file) {
    // A file opened here stays open on success, because decoding goes on reading from it; only a
    // failure closes it.
    const bool opened = !file->IsOpen();
    if (opened)
        file->Open(CComFile::kModeRead);
    try {
        m_file = file;
        // A size already known, for example from EndRows after writing, is kept. Otherwise the
        // JPEG is taken to run from its offset to the end of the file.
        m_codedSize = m_codedSize == 0 ? static_cast<int32_t>(file->Length()) - m_baseOffset : m_codedSize;
        CreateCodec(kJpegFormatJfif, kJpegModeRead);
        // The typical tables go in before the headers are read, so a stream that carries no tables
        // of its own still has some to decode with.
        if (!InstallTables(m_codec, kJpegLuminanceQuant, kJpegChrominanceQuant))
            ThrowLibraryError();
        if (!m_codec->cls->ReadHeaders(m_codec))
            ComThrow(kErrJpeg);
        if (m_codec->fileFormat == 0 ||
            (m_codec->process != kJpegBaseline && m_codec->process != kJpegLossless)) {
            ComThrow(kErrJpeg);
        }
        if (!m_codec->cls->Validate(m_codec, 0))
            ThrowLibraryError();
        // Also steers later writing with this object: WriteHeader chooses the file format by
        // m_process.
        m_process = m_codec->process;

        const JpegSize* size = JpegLib_GetImageSize(m_codec);
        m_bounds = {0, 0, static_cast<int32_t>(size->width), static_cast<int32_t>(size->height)};
        const uint8_t* luma = JpegLib_GetSampling(m_codec, 0);
        const uint8_t* chroma = JpegLib_GetSampling(m_codec, 1);
        // The first factor goes into the low byte: factors 2 and 1 give 0x0102.
        m_lumaSampling = static_cast<uint16_t>(luma[0] | luma[1] << 8);
        m_chromaSampling = static_cast<uint16_t>(chroma[0] | chroma[1] << 8);
        // When the codec has no table to give, the one already held stays.
        if (const uint16_t* q = JpegLib_GetQuantTable(m_codec, 0))
            std::memcpy(m_luminance, q, sizeof(m_luminance));
        if (const uint16_t* q = JpegLib_GetQuantTable(m_codec, 1))
            std::memcpy(m_chrominance, q, sizeof(m_chrominance));
        const uint8_t* comment;
        uint16_t commentLength;
        JpegLib_GetComment(m_codec, &comment, &commentLength);
        SetDescription(reinterpret_cast<const char*>(comment), commentLength);
        // The reader leaves the density in dots per inch (unit 1), or untouched when the file has none.
        // Dots per centimetre become dots per inch truncated to 16 bits; a density beyond what 16.16
        // holds (32767 dpi) is nonsense and reads as 72 dpi, as a BMP's does.
        const JpegResolution* density = JpegLib_GetDensity(m_codec);
        uint32_t x = density->x, y = density->y;
        // The product is cut, not rounded: 118 dots per centimetre are 299.72 per inch and become
        // 299.
        if (density->unit == 2) {
            x = static_cast<uint16_t>(static_cast<uint32_t>(x * 2.54));
            y = static_cast<uint16_t>(static_cast<uint32_t>(y * 2.54));
        } else if (density->unit != 1) {
            x = y = 72;
        }
        if (x > 32767 || y > 32767)
            x = y = 72;
        // 16.16 fixed point: 300 dpi is stored as 19660800. The limit of 32767 above keeps the
        // product inside a signed 32-bit value.
        m_resolution[0] = static_cast<int32_t>(x) * 65536;
        m_resolution[1] = static_cast<int32_t>(y) * 65536;

        const int32_t colorType = JpegLib_GetColorType(m_codec);
        int32_t pixelType;
        if (colorType == kJpegGrey) {
            pixelType = 3;
        } else if (colorType == kJpegRgb || colorType == kJpegYcc) {
            pixelType = 7;
        } else {
            ComThrow(kErrJpeg);
        }
        m_format.pixelType = pixelType;
        m_format.bytesPerPixel = pixelType == 3 ? 1 : 3;
        m_format.sampleOffset = 1;
        m_format.bytesPerRow = GetRowBytes(m_bounds.right, pixelType);
        // A palette already present is kept; the grey ramp only fills the gap.
        if (pixelType == 3 && m_format.palette == nullptr)
            SetPalette(Palette_CreateGrayRamp());
        m_nextDataPosition = JpegLib_StreamTell(m_stream);
        // From here on no rows count as held. The buffers stay allocated, but zero row counts keep
        // DecodeRows from using what they contain.
        m_restartPending = 0;
        m_nextRow = 0;
        m_bandRows = 0;
        m_cacheRows = 0;
        m_reading = 1;
    } catch (...) {
        // Leaves neither codec nor file behind, so a later DecodeRows throws instead of using a
        // half-read image.
        DestroyCodec();
        if (opened)
            file->Close();
        m_file = nullptr;
        throw;
    }
}

void CJPEGImage::SetRowCache(int flag) {
    // Any change of the flag, and any call with 0, discards the cached rows. Switching the cache
    // on affects only bands decoded afterwards.
    if (flag != m_rowCache || flag == 0)
        FreeRowCache();
    m_rowCache = flag;
}

void CJPEGImage::FreeRowCache() {
    m_cache = static_cast<uint8_t*>(ComMem_Free(m_cache));
    m_cacheRows = 0;
}

// A band buffer of at least `rows` image rows.
void CJPEGImage::AllocateBand(int32_t rows) {
    // The contents are not carried over when the buffer is replaced. WriteRows relies on its size
    // staying the same between headers, because it calls this while uncoded rows may be waiting in
    // the buffer.
    const int32_t bytes = rows * ImageRowBytes();
    if (m_band != nullptr && m_bandCapacity >= bytes)
        return;
    ComMem_Free(m_band);
    m_band = static_cast<uint8_t*>(ComMem_Alloc(static_cast<uint32_t>(bytes), 1));
    // The capacity is brought in line before the throw, so it never describes a buffer that does
    // not exist.
    m_bandCapacity = m_band != nullptr ? bytes : 0;
    if (m_band == nullptr)
        ComThrow(kComErrOutOfMemory);
}

// Decodes the next band into the band buffer; with the row cache, its rows also join the cache,
// which keeps the last six bands' rows.
void CJPEGImage::DecodeBand() {
    const int32_t height = BandHeight();
    const int32_t rowBytes = ImageRowBytes();
    AllocateBand(height);
    // The last band may be short: with 100 rows and bands of 16, the seventh holds only rows 96 to
    // 99.
    const int32_t rows = std::min(height, m_bounds.bottom - m_nextRow);
    RowBand band(m_band, static_cast<uint32_t>(m_bounds.right), rows,
                 static_cast<int16_t>(m_format.bytesPerPixel));
    if (band.band == nullptr)
        ComThrow(kComErrOutOfMemory);
    int32_t row = m_nextRow;
    const int ok = m_process == kJpegLossless ? JpegLib_DecompressBandLossless(m_codec, band.band, &row)
                                              : JpegLib_DecompressBand(m_codec, band.band, &row, m_nextRow);
    if (!ok)
        ThrowLibraryError();
    // The counters move only after the library has succeeded, so a failed band is not taken for
    // decoded rows.
    m_bandStart = m_nextRow;
    m_bandRows = rows;
    m_nextRow += rows;
    // Lossless images do without the cache; for them, going back above the current band costs a
    // new start.
    if (m_rowCache && m_process != kJpegLossless) {
        const int32_t capacity = kCachedBands * height;
        if (m_cache == nullptr) {
            m_cache = static_cast<uint8_t*>(ComMem_Alloc(static_cast<uint32_t>(capacity * rowBytes), 0));
            if (m_cache == nullptr)
                ComThrow(kComErrOutOfMemory);
            m_cacheRows = 0;
        }
        // With bands of 16 rows the capacity is 96. If 96 rows are cached and 16 arrive, 16 are
        // dropped, 80 move to the front and the new ones follow at index 80.
        const int32_t drop = std::max(0, m_cacheRows + rows - capacity);
        if (drop > 0) {
            // The two ranges overlap, which memcpy does not allow.
            std::memmove(m_cache, m_cache + static_cast<size_t>(drop) * rowBytes,
                         static_cast<size_t>(m_cacheRows - drop) * rowBytes);
            m_cacheRows -= drop;
        }
        // Appending every band keeps the rule DecodeRows depends on: the cache holds the
        // m_cacheRows rows that end just before m_nextRow.
        std::memcpy(m_cache + static_cast<size_t>(m_cacheRows) * rowBytes, m_band,
                    static_cast<size_t>(rows) * rowBytes);
        m_cacheRows += rows;
    }
}

void CJPEGImage::ReadRows(CImageData* block) {
    m_reading = 1;
    DecodeRows(block);
}

void CJPEGImage::DecodeRows(CImageData* block) {
    if (m_codec == nullptr)
        ComThrow(kErrJpeg);
    Request request;
    if (!AllocateRequest(block, &request))
        return;
    ImageBounds bounds;
    block->GetBounds(&bounds);
    // Decoding runs forward only: a request above the rows held starts again from the header.
    const int32_t firstHeld = std::min(m_bandRows > 0 ? m_bandStart : m_nextRow, m_nextRow - m_cacheRows);
    // A pending restart is dealt with first, because the row counters no longer describe the
    // codec's position.
    if (m_restartPending) {
        Rewind();
    } else if (request.firstRow < firstHeld) {
        // With rows 32 to 47 in the band and no cache, a request for row 10 ends up here; with 48
        // cached rows the first held row is 0 and no restart is needed. ReadHeader is virtual, so
        // a derived class finds its JPEG offset again.
        CComFile* file = m_file;
        ReadHeader(file);
    }
    const int32_t bpp = m_format.bytesPerPixel;
    const int32_t rowBytes = ImageRowBytes();
    int32_t row = request.firstRow;
    const int32_t end = request.firstRow + request.rows;
    // A row that is not held makes the loop decode the next band and try the same row again.
    // Starting fresh at row 40 with bands of 16, three bands are decoded before the first copy;
    // rows passed on the way are not delivered.
    while (row < end) {
        const uint8_t* source;
        if (m_bandRows > 0 && row >= m_bandStart && row < m_bandStart + m_bandRows) {
            source = m_band + static_cast<size_t>(row - m_bandStart) * rowBytes;
        } else if (row >= m_nextRow - m_cacheRows && row < m_nextRow) {
            // The cache starts at image row m_nextRow - m_cacheRows, so that row has index 0.
            source = m_cache + static_cast<size_t>(row - (m_nextRow - m_cacheRows)) * rowBytes;
        } else {
            DecodeBand();
            continue;
        }
        // Source rows begin at image column 0, target rows at the block's left edge, hence the two
        // different column offsets.
        uint8_t* target = block->Row(row - bounds.top) + (request.firstColumn - bounds.left) * bpp;
        std::memcpy(target, source + static_cast<size_t>(request.firstColumn) * bpp,
                    static_cast<size_t>(request.columns) * bpp);
        ++row;
    }
    m_nextDataPosition = JpegLib_StreamTell(m_stream);
}

// Returns 1 when it has restarted the image and 0 when no restart was pending. A pending restart
// needs the file, so without one it throws.
int CJPEGImage::Rewind() {
    if (!m_restartPending)
        return 0;
    CComFile* file = m_file;
    if (file == nullptr)
        ComThrow(kErrJpeg);
    ReadHeader(file);
    m_nextRow = 0;
    m_restartPending = 0;
    return 1;
}

int CJPEGImage::Draw(HDC hdc, const RECT* dest, const RECT* src) {
    const int result = CComImage::Draw(hdc, dest, src);
    // The position left by drawing is not reused: the next DecodeRows goes through Rewind and
    // reads the header again.
    m_restartPending = 1;
    m_nextRow = 0;
    return result;
}

// ---- writing -------------------------------------------------------------------------------

void CJPEGImage::WriteHeader(CComFile* file, const ImageRect& rect, int32_t pixelType,
                             const int32_t resolution[2], PaletteRecord* palette) {
    // Stands before the try block, so the palette is handed over even when the header is then
    // refused.
    SetPalette(palette);
    const bool opened = !file->IsOpen();
    const bool existed = opened && file->Exists() != 0;
    if (opened)
        file->OpenAlways(CComFile::kModeRead | CComFile::kModeWrite);
    try {
        DestroyCodec();
        m_file = file;
        // Only a JPEG that starts at offset 0 may empty the file. With another offset, the bytes
        // in front belong to an enclosing format and must survive.
        if (file->FileType() != 4 && m_baseOffset == 0)
            file->SetLength(0);
        // Grey and RGB only: four-sample pixels (type 8) have no coding here either.
        if (pixelType != 3 && pixelType != 7)
            ComThrow(kErrJpeg);
        m_bounds = rect;
        m_format.pixelType = pixelType;
        m_format.bytesPerPixel = pixelType == 3 ? 1 : 3;
        m_format.sampleOffset = 1;
        m_format.bytesPerRow = GetRowBytes(rect.right - rect.left, pixelType);
        m_resolution[0] = resolution[0];
        m_resolution[1] = resolution[1];

        // The process decides the container: lossless images get their own file format, all others
        // JFIF.
        CreateCodec(m_process == kJpegLossless ? kJpegFormatDozud : kJpegFormatJfif, kJpegModeWrite);
        // A codec in thumbnail mode gets no comment, even when the image has a description.
        if (!m_thumbnailMode && m_description != nullptr &&
            !JpegLib_SetComment(m_codec, m_description, m_descriptionLength)) {
            ThrowLibraryError();
        }
        const bool grey = pixelType == 3;
        JpegLib_SetProcess(m_codec, m_process);
        JpegLib_SetInterleaved(m_codec, grey ? 0 : 1);
        if (!m_noRestart)
            JpegLib_SetRestartRows(m_codec, 8);
        JpegLib_SetThumbnailMode(m_codec, m_thumbnailMode);
        JpegLib_SetColorType(m_codec, grey ? kJpegGrey : kJpegYcc);
        // Grey has a single component, so a preset's 0x0202 must not reach the codec; it would
        // raise the band height for no gain.
        if (grey)
            m_lumaSampling = 0x0101;
        // Components 0 and 3 follow the luma factors, 1 and 2 the chroma factors, the same split
        // as in InstallTables.
        for (int i = 0; i < 4; ++i)
            JpegLib_SetSampling(m_codec, i, i == 0 || i == 3 ? &m_lumaSampling : &m_chromaSampling);
        // Scaling overwrites the member tables, so GetQuantTables returns the scaled values
        // afterwards. Tables from a preset or from SetQuantTables are used as they are.
        if (!m_explicitTables) {
            JpegLib_ScaleQuantTable(m_luminance, m_quality);
            JpegLib_ScaleQuantTable(m_chrominance, m_quality);
            m_explicitTables = 1; // scaled once: a second header keeps these values
        }
        if (!InstallTables(m_codec, m_luminance, m_chrominance))
            ThrowLibraryError();
        JpegLib_SetImageSize(m_codec, {static_cast<uint32_t>(rect.right - rect.left),
                                       static_cast<uint32_t>(rect.bottom - rect.top)});
        // Unit 1 is dots per inch. The shift drops the fraction of the 16.16 value, so 72.5 dpi is
        // stored as 72.
        JpegLib_SetDensity(m_codec, {1, static_cast<uint16_t>(resolution[0] >> 16),
                                     static_cast<uint16_t>(resolution[1] >> 16)});
        JpegLib_SetMarkerOrder(m_codec, m_markerOrder);
        // Starting to compress comes after every setting, since the headers written at this point
        // are built from them.
        if (!m_codec->cls->Validate(m_codec, 1) || !m_codec->cls->StartCompress(m_codec))
            ThrowLibraryError();
        if (grey && m_format.palette == nullptr)
            SetPalette(Palette_CreateGrayRamp());
        file->Flush();
        m_nextDataPosition = JpegLib_StreamTell(m_stream);
        m_restartPending = 0;
        m_nextRow = 0;
        m_bandStart = 0;
        m_bandRows = 0;
        // Opens the way for WriteRows, which refuses while m_reading is set.
        m_reading = 0;
    } catch (...) {
        // The codec's stream runs on the file, so it has to go before the file is closed.
        DestroyCodec();
        AbandonWrittenFile(file, opened, existed);
        m_file = nullptr;
        throw;
    }
}

void CJPEGImage::AbandonWrittenFile(CComFile* file, bool opened, bool existed) {
    // Undoes only what the failed call did itself: a file the caller had open stays open, and one
    // that existed before is closed but not deleted.
    if (!opened)
        return;
    try {
        file->Close();
        if (!existed)
            file->Delete();
    } catch (...) {
        // The first failure is the one reported.
    }
}

// Codes the band buffer's first `rows` rows.
void CJPEGImage::CodeBand(int32_t rows) {
    RowBand band(m_band, static_cast<uint32_t>(m_bounds.right - m_bounds.left), rows,
                 static_cast<int16_t>(m_format.bytesPerPixel));
    if (band.band == nullptr)
        ComThrow(kComErrOutOfMemory);
    int32_t row = m_bandStart;
    int ok;
    if (m_process == kJpegLossless) {
        ok = JpegLib_CompressBandLossless(band.band, m_codec, &row);
    } else {
        ok = JpegLib_CompressBand(band.band, m_codec, &row, m_bandStart);
    }
    if (!ok)
        ThrowLibraryError();
    // The band start moves past the coded rows and the buffer counts as empty: start 16 with 16
    // rows gives 32, the row WriteRows expects next.
    m_nextRow = m_bandStart + rows;
    m_bandStart = m_nextRow;
    m_bandRows = 0;
}

void CJPEGImage::WriteRows(CImageData* block) {
    if (m_codec == nullptr || m_reading)
        ComThrow(kErrJpeg);
    ImageBounds bounds;
    block->GetBounds(&bounds);
    ImageFormat blockFormat;
    block->GetFormat(&blockFormat);
    const int32_t height = BandHeight();
    const int32_t rowBytes = ImageRowBytes();
    AllocateBand(height);
    // Rows arrive top to bottom: the block must continue where the last one ended.
    if (bounds.top != m_bandStart + m_bandRows)
        ComThrow(kErrJpeg);
    // Rows of the block below the image's bottom edge are ignored.
    const int32_t last = std::min(m_bounds.bottom, bounds.bottom);
    // The smaller size protects both buffers: a padded 304-byte block row gives 303 bytes for 101
    // RGB pixels, and a shorter row is not read past its end.
    const int32_t copyBytes = std::min(rowBytes, blockFormat.bytesPerRow);
    for (int32_t row = bounds.top; row < last; ++row) {
        std::memcpy(m_band + static_cast<size_t>(m_bandRows) * rowBytes, block->Row(row - bounds.top),
                    static_cast<size_t>(copyBytes));
        ++m_bandRows;
        // A band is coded when it is full or reaches the image's last row; other rows wait for the
        // next call. With bands of 16, a first block of 20 rows codes 16 and keeps 4, and the next
        // block must start at row 20.
        if (m_bandRows == height || m_bandStart + m_bandRows == m_bounds.bottom)
            CodeBand(m_bandRows);
    }
    m_file->Flush();
    ImageBounds done = bounds;
    done.imageWidth = m_bounds.right - m_bounds.left;
    done.imageHeight = m_bounds.bottom - m_bounds.top;
    block->SetBounds(done);
    m_nextDataPosition = JpegLib_StreamTell(m_stream);
}

int CJPEGImage::EndRows() {
    if (m_codec != nullptr) {
        if (m_reading) {
            m_codec->cls->EndDecompress(m_codec);
        } else {
            if (m_nextRow < m_bounds.bottom)
                ComThrow(kErrJpeg); // rows missing: the frame cannot end
            if (!m_codec->cls->FinishCompress(m_codec))
                ThrowLibraryError();
            m_file->Flush();
            // Known only once the frame is finished; a later ReadHeader keeps this value because
            // it is not 0.
            m_codedSize = JpegLib_GetCodedSize(m_codec);
        }
    }
    // From here on the steps run for reading and writing alike, and also when there is no codec.
    m_nextDataPosition = 0;
    if (m_file != nullptr)
        Seek(0, 1);
    m_band = static_cast<uint8_t*>(ComMem_Free(m_band));
    m_bandCapacity = 0;
    m_bandRows = 0;
    FreeRowCache();
    // The codec is at its end and the buffers are gone, so the next DecodeRows starts again from
    // the header. That also lets an image just written be read back.
    m_restartPending = 1;
    return 0;
}

// Ends an image with fewer rows than announced. If 40 of 100 rows came in bands of 16, the band
// starts at 32 and holds 8 rows, so bottom is 40: the frame is cut to 40 rows, the last 8 are
// coded and EndRows finds nothing missing.
int CJPEGImage::EndRowsCut() {
    if (m_codec == nullptr || m_reading)
        ComThrow(kErrJpeg);
    const int32_t bottom = m_bandStart + m_bandRows;
    // An image without a single row cannot be ended.
    if (bottom <= m_bounds.top)
        ComThrow(kErrJpeg);
    if (bottom < m_bounds.bottom) {
        // The codec learns the new height before the short last band is coded, and m_bounds.bottom
        // drops before EndRows compares it with m_nextRow.
        if (!JpegLib_CutFrame(m_codec, static_cast<uint32_t>(bottom - m_bounds.top)))
            ThrowLibraryError();
        m_bounds.bottom = bottom;
        // Nothing waits when the rows ended exactly on a band boundary.
        if (m_bandRows > 0)
            CodeBand(m_bandRows);
    }
    return EndRows();
}

// ---- thumbnails ----------------------------------------------------------------------------

int CJPEGImage::HasJfifSegment() const {
    // The insertion position is where new segments go; a codec without one, or of another file
    // format, cannot take them.
    return m_codec != nullptr && m_codec->fileFormat == kJpegFormatJfif && m_codec->insertionPosition >= 0
               ? 1
               : 0;
}

// Each output pointer may be null. Without a codec the outputs are zero or null and the result is
// -1.
int32_t CJPEGImage::GetJfxxFields(uint32_t* size, uint8_t* coding, uint8_t* width, uint8_t* height,
                                  const uint8_t** palette) {
    uint32_t s = 0;
    uint8_t k = 0, w = 0, h = 0;
    const uint8_t* p = nullptr;
    const int32_t position = m_codec != nullptr ? JpegLib_GetJfxxFields(m_codec, &s, &k, &w, &h, &p) : -1;
    if (size != nullptr)
        *size = s;
    if (coding != nullptr)
        *coding = k;
    if (width != nullptr)
        *width = w;
    if (height != nullptr)
        *height = h;
    if (palette != nullptr)
        *palette = p;
    return position;
}

int32_t CJPEGImage::WriteThumbnail(const void* data, uint32_t size, uint8_t coding, uint8_t width,
                                   uint8_t height, const uint8_t* palette) {
    if (!HasJfifSegment())
        ComThrow(kErrJpeg);
    // A codec that read the file knows where the headers end but not where the data ends: the
    // tail to move on is the whole rest of the file.
    if (m_reading)
        m_codec->dataEnd = m_stream->ops->size(m_stream);
    // Only the pointer is stored, so the caller's palette has to stay valid at least until the
    // extension is written.
    m_codec->thumbPalette = palette;
    const int32_t added = JpegLib_WriteJfifExtension(m_codec, data, size, coding, width, height);
    if (added == 0)
        ThrowLibraryError();
    m_file->Flush();
    // The inserted bytes lengthen the JPEG, and the recorded size has to follow.
    m_codedSize += added;
    return added;
}

// The counterpart of GetJfxxFields for the JFIF segment itself: it returns the thumbnail data
// instead of a position, and null without a codec.
const uint8_t* CJPEGImage::GetJfifFields(uint32_t* size, uint8_t* coding, uint8_t* width, uint8_t* height,
                                         const uint8_t** palette) {
    uint32_t s = 0;
    uint8_t k = 0, w = 0, h = 0;
    const uint8_t* p = nullptr;
    const uint8_t* data = m_codec != nullptr ? JpegLib_GetJfifFields(m_codec, &s, &k, &w, &h, &p) : nullptr;
    if (size != nullptr)
        *size = s;
    if (coding != nullptr)
        *coding = k;
    if (width != nullptr)
        *width = w;
    if (height != nullptr)
        *height = h;
    if (palette != nullptr)
        *palette = p;
    return data;
}

// Common first step of the two segment edits; both need a codec and its file, whether the image
// was read or written.
void CJPEGImage::PrepareStreamEdit() {
    if (m_codec == nullptr || m_file == nullptr)
        ComThrow(kErrJpeg);
    // A codec that read the file knows where the headers end but not where the data ends: the
    // tail to move on is the whole rest of the file.
    if (m_reading)
        m_codec->dataEnd = m_stream->ops->size(m_stream);
    // Clears any earlier error, so that ThrowLibraryError reports this edit's failure and not an
    // old one.
    JpegLib_ResetError();
}

int32_t CJPEGImage::InsertAppSegment(const void* data, uint16_t length, uint8_t marker) {
    // Inserting needs a JFIF segment to go by, whereas RewriteAppSegment only needs a segment of
    // the given marker.
    if (!HasJfifSegment())
        ComThrow(kErrJpeg);
    PrepareStreamEdit();
    const int32_t added = JpegLib_InsertAppSegment(m_codec, data, length, marker);
    if (added == 0)
        ThrowLibraryError();
    m_file->Flush();
    m_codedSize += added;
    return added;
}

int32_t CJPEGImage::RewriteAppSegment(const void* data, uint16_t length, uint8_t marker) {
    PrepareStreamEdit();
    // The change is signed, so the recorded size can shrink as well as grow.
    int32_t delta = 0;
    if (!JpegLib_RewriteAppSegment(m_codec, data, length, marker, &delta))
        ThrowLibraryError(); // -3520 when the file has no segment of that marker
    m_file->Flush();
    m_codedSize += delta;
    return delta;
}

CComImage* CJPEGImage::CreateTIFFWrapper(CComFile* file, int32_t photometric) {
    // The smart pointer destroys the wrapper if a step below throws; release hands it to the
    // caller only at the end.
    std::unique_ptr<CComImage> tiff(Create(kTypeTiff));
    try {
        // The strip methods are reached through a second interface, which the created TIFF image
        // has to implement as well.
        auto* holder = dynamic_cast<JpegStripHolder*>(tiff.get());
        if (holder == nullptr)
            ComThrow(ComError_Code(-3499));
        // Photometric value and compression are set before WriteHeader, so that they are in place
        // when the header is written. Compression 6 is the JPEG value of TIFF 6.0.
        holder->SetPhotometric(static_cast<uint16_t>(photometric));
        holder->SetCompression(6);
        tiff->WriteHeader(file, m_bounds, m_format.pixelType, m_resolution, nullptr);
        // Only a JPEG held in a memory file (type 4) is handed over as the strip; for other files
        // the wrapper is returned with just its header written.
        if (m_file != nullptr && m_file->FileType() == 4)
            holder->OpenJpegStrip(m_file);
    } catch (...) {
        // The caller's file stays the caller's.
        tiff->SetFileNotOwned(1);
        throw;
    }
    return tiff.release();
}
