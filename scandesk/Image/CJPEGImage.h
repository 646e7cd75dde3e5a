#pragma once
// The image class for JPEG data (image type 2), over the application's JPEG library. Writing
// codes rows band by band (an MCU row of 8 x the largest vertical sampling factor, or the block's
// rows for lossless coding); rows may arrive in blocks of any height, top to bottom, and a band
// is coded once it is complete or the image's last row has arrived. Reading decodes bands in
// order. With the row cache on (SetRowCache), the rows of the last six bands decoded are kept, so
// that a request may go back up to that far; a request above what is held starts decoding again
// from the header.
//
// Failures are thrown: the library's last error (10000 + n) for a failing library call, -3520 for
// an unreadable header, a process or colour type this class does not handle and a pixel type
// other than 3 (grey) and 7 (RGB) for writing, 8 when memory runs out.

#include <cstdint>

#include "scandesk/Image/CComImage.h"

struct JpegCodec;
struct JpegStream;

class CJPEGImage : public CComImage {
public:
    static constexpr int kPresetCount = 11;

    CJPEGImage(int32_t resolutionX, int32_t resolutionY);
    ~CJPEGImage() override;

    int GetType() override { return kTypeJpeg; }
    /// A change of the flag, or 0, frees the row cache; then the flag is stored.
    void SetRowCache(int flag) override;
    void ReadHeader(CComFile* file) override;
    void WriteHeader(CComFile* file, const ImageRect& rect, int32_t pixelType, const int32_t resolution[2],
                     PaletteRecord* palette) override;
    void ReadRows(CImageData* block) override;
    void WriteRows(CImageData* block) override;
    int EndRows() override;
    /// Ends an image being written with the rows written so far, fewer than its header gave (an
    /// image cut short): the frame header is rewritten to say them, so the file must seek back.
    /// Throws the JPEG error code without a row written, or when the frame cannot be cut.
    int EndRowsCut();
    /// The base's drawing, which reads rows; the next read then decodes again from the header.
    int Draw(HDC hdc, const RECT* dest, const RECT* src) override;
    using CComImage::Draw;
    virtual void DecodeRows(CImageData* block);

    /// When a restart is pending (after EndRows or a draw), reads the header again and answers 1;
    /// otherwise answers 0.
    int Rewind();

    /// Sampling codes and tables of preset 0 (finest) to 10 (coarsest); used unscaled.
    void SelectQualityPreset(int index);
    /// Either may be null (that table keeps its values); given tables are used unscaled.
    void SetQuantTables(const uint16_t* luminance, const uint16_t* chrominance);
    void GetQuantTables(uint16_t* luminance, uint16_t* chrominance) const;
    void SetQuality(int16_t quality) { m_quality = quality; }
    int16_t GetQuality() const { return m_quality; }
    void SetLumaSampling(uint16_t code) { m_lumaSampling = code; }
    uint16_t GetLumaSampling() const { return m_lumaSampling; }
    void SetChromaSampling(uint16_t code) { m_chromaSampling = code; }
    uint16_t GetChromaSampling() const { return m_chromaSampling; }
    void SetMarkerOrder(const int32_t codes[4]);
    void SetThumbnailMode(int flag) { m_thumbnailMode = flag; }
    void SetNoRestartRows(int flag) { m_noRestart = flag; }
    /// Keep the sample precision of the source: this coder always codes 8-bit samples, so the
    /// flag is only recorded.
    void SetKeepPrecision(int flag) { m_keepPrecision = flag; }
    int GetKeepPrecision() const { return m_keepPrecision; }
    /// Whether the codec recorded a position after a JFIF APP0 segment (a thumbnail can go there).
    int HasJfifSegment() const;
    /// The JFIF extension (thumbnail) of the header read or written: answers the thumbnail data's
    /// stream position (-1 when there is none) and gives its size, coding (16 JPEG, 17 one byte a
    /// pixel, 18 RGB), width, height and palette (null allowed for each).
    int32_t GetJfxxFields(uint32_t* size, uint8_t* coding, uint8_t* width, uint8_t* height,
                          const uint8_t** palette);
    /// Inserts a JFIF extension segment of the coding holding the data after the JFIF APP0
    /// segment of the image's file, moving the rest of the file on; adds the bytes inserted to
    /// the coded size and answers them. The file must be open for writing. -3520 without a JFIF
    /// APP0 segment; the library's error when the segment cannot be written.
    int32_t WriteThumbnail(const void* data, uint32_t size, uint8_t coding, uint8_t width, uint8_t height,
                           const uint8_t* palette);
    /// The JFIF thumbnail fields of the header read or written: answers the thumbnail data (null
    /// when there is none) and gives its size, coding, width, height and palette (null allowed for
    /// each). Null without a codec.
    const uint8_t* GetJfifFields(uint32_t* size, uint8_t* coding, uint8_t* width, uint8_t* height,
                                 const uint8_t** palette);
    /// Inserts an application segment (marker 0xE1..0xEF) of `length` bytes after the JFIF APP0
    /// segment of the written or read file, moving the rest of the file on; the bytes added go to
    /// the coded size and are answered. -3520 without a codec or a JFIF APP0 segment; the library's
    /// error when the segment cannot be written.
    int32_t InsertAppSegment(const void* data, uint16_t length, uint8_t marker);
    /// Replaces the payload of the file's application segment of `marker` with `length` bytes,
    /// moving the rest of the file by the difference; the difference goes to the coded size and is
    /// answered. -3520 when there is no codec or no such segment; the library's error otherwise.
    int32_t RewriteAppSegment(const void* data, uint16_t length, uint8_t marker);
    /// Wraps this image's JPEG stream as the one strip of a TIFF page written into `file`: a TIFF
    /// image from the factory with the photometric interpretation and compression 6, its header
    /// written with this image's bounds, pixel type and resolution; when this image's file is a
    /// memory file, it becomes the strip's data. The caller owns the TIFF image; on a failure it is
    /// destroyed without its file and the failure passed on (-3499 while no TIFF image class has
    /// been handed to the factory: CTIFFImage::Install).
    CComImage* CreateTIFFWrapper(CComFile* file, int32_t photometric);
    /// 1 baseline (default), 2 lossless.
    void SetProcess(int process) { m_process = process; }
    int GetProcess() const { return m_process; }
    /// The codec of the header last read or written, or null.
    JpegCodec* GetCodec() const { return m_codec; }

protected:
    /// After a failed header write: closes the file when the write opened it and deletes it when
    /// the write created it. Failures here are dropped: the first failure is the one reported.
    static void AbandonWrittenFile(CComFile* file, bool opened, bool existed);

private:
    void DestroyCodec();
    void CreateCodec(int32_t fileFormat, int32_t mode);
    [[noreturn]] void ThrowLibraryError();
    int32_t BandHeight() const;
    int32_t ImageRowBytes() const;
    void CodeBand(int32_t rows);
    void DecodeBand();
    void FreeRowCache();
    void AllocateBand(int32_t rows);
    /// Prepares the file for the whole edit of a finished stream: where the data ends, then the
    /// codec's answer turned into the image's size or a thrown error.
    void PrepareStreamEdit();

    JpegCodec* m_codec = nullptr;
    JpegStream* m_stream = nullptr;
    int16_t m_reading = 1;
    int32_t m_nextDataPosition = 0;
    int16_t m_quality = 75;
    int32_t m_nextRow = 0;     // first image row the codec has not coded or decoded
    uint8_t* m_band = nullptr; // one band of image rows
    int32_t m_bandCapacity = 0;
    int32_t m_bandStart = 0;    // image row of the band's first row
    int32_t m_bandRows = 0;     // rows the band holds
    uint8_t* m_cache = nullptr; // with the row cache: the rows just above m_nextRow
    int32_t m_cacheRows = 0;    // rows the cache holds, ending at m_nextRow
    int m_restartPending = 0;
    int m_thumbnailMode = 0;
    int m_noRestart = 0;
    int m_keepPrecision = 0;
    int32_t m_markerOrder[4] = {0xDB, 0xDD, 0xC0, 0xC4};
    int m_process = 1;
    uint16_t m_lumaSampling = 0x0102;
    uint16_t m_chromaSampling = 0x0101;
    int m_explicitTables = 0;
    uint16_t m_luminance[64];
    uint16_t m_chrominance[64];
};
