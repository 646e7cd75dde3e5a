#pragma once
// Lays out a TIFF 6.0 file page by page: the 8-byte header, then per page an IFD (written twice:
// once to reserve its space and place the out-of-line values, once at the end of the page with
// the final strip tables), its out-of-line values and its strips. The IFDs are chained through
// their next-IFD fields as the pages end, so a page that is begun but never ended stays
// unreachable. Positions are absolute: the file must be empty and at its start.
//
// Strips are stored as they are or coded with CCITT Group 3 (with an EOL before each row) or
// Group 4 (each strip against an all-white first reference line), LZW or PackBits; a JPEG strip
// is one complete JPEG file written by the JPEG writer (CImgToFile::CreateJpegWriter).
//
// Failures: unsigned long 8 out of memory, 20001 LZW coder unavailable, the JPEG error code
// -3520 when no JPEG writer is installed, kErrCoder (-3507) when a CCITT coder cannot code a
// row (a strip is never silently cut short), std::out_of_range when more rows arrive than the
// page holds, and the file's own exceptions.

#include <cstdint>
#include <memory>

class CComFile;
class CTIFFTagWriter;

struct TiffStripBuffer {
    std::unique_ptr<uint8_t[]> bytes;
    int nextStrip = 0;
    int fill = 0;
    int64_t received = 0; // bytes of the page's plane handed in
};

class TiffBuilder {
public:
    enum ColourModel { kBilevel = 0, kGrey = 1, kRgb = 2, kCmyk = 3 };
    static constexpr int kCompressionNone = 1;
    static constexpr int kCompressionG3 = 3;
    static constexpr int kCompressionG4 = 4;
    static constexpr int kCompressionLzw = 5;
    static constexpr int kCompressionJpeg = 7;
    static constexpr int kCompressionPackBits = 32773;

    TiffBuilder();
    ~TiffBuilder();
    TiffBuilder(const TiffBuilder&) = delete;
    TiffBuilder& operator=(const TiffBuilder&) = delete;

    /// Page count 0, compression 1, everything else 0.
    void Init();
    /// Keeps `file` (not owned) and writes the header at its position.
    void SetFile(CComFile* file);
    /// Starts a page: geometry, strip buffers, tag chain, and the first writing of the IFD.
    void BeginPage(int width, int height, int colourModel, int planarFlag, int bits, int compression,
                   int xResolution, int yResolution, int photometricFlag, int stripSize);
    /// Appends rows' bytes to the plane's strip buffer, flushing each full strip.
    void WriteRows(const uint8_t* data, int length, int plane);
    /// Flushes the partial strips, rewrites the IFD and links it behind the previous one. A page
    /// that got fewer rows than it was begun with ends as high as the whole rows it got (its strip
    /// tables cut to match), so that readers find every strip they are told of; a page without a
    /// single whole row cannot end (kErrTiffGeometry) and is left to AbandonPage.
    void EndPage();
    /// Forgets the page begun last: its IFD and strips are cut off the file, which ends again
    /// with the pages ended before (their IFD chain is untouched: a page is linked in only at
    /// its end). Throws when no page is open.
    void AbandonPage();
    /// After a failure inside the page begun last or in its end: the file is cut back to the
    /// length it had when the page before ended, and that page's next-IFD field is cleared again
    /// (a failed end may have linked the page). Throws kErrTiffGeometry when no page was ended.
    void CutToEndedPages();
    /// Deletes a remaining tag chain and the strip buffers.
    void Close();

    int RowsPerStrip() const { return m_rowsPerStrip; }
    int RowBytes() const { return m_rowBytes; }
    int PageCount() const { return m_pageCount; }

private:
    void WriteIfd();
    void CutToRows(int rows);
    void FlushStrip(int plane);
    void WriteCcittStrip(const uint8_t* data, int fill);
    void FreeStripBuffers();
    void DeleteTags();
    CTIFFTagWriter* AddTag(uint16_t tag, uint16_t type, int count, uint32_t value);

    int32_t m_patchPosition = 0;
    int32_t m_ifdPosition = 0;
    int32_t m_pageStart = 0; // file length before the open page's first byte
    int32_t m_firstSubfilePosition = 0;
    int32_t m_nextIfdPosition = 0;
    int m_pageCount = 0;
    int m_endedPages = 0;      // pages ended and linked into the IFD chain
    int32_t m_endedLength = 0; // file length when the last of them ended
    int m_colourModel = 0;
    int m_width = 0;
    int m_height = 0;
    int m_bitsPerSample = 0;
    int m_compression = 1;
    int m_photometric = 0;
    int m_samplesPerPixel = 0;
    int m_rowsPerStrip = 0;
    int m_xResolution = 0;
    int m_yResolution = 0;
    int m_resolutionUnit = 0;
    int m_planar = 0;
    int m_planeCount = 0;
    int m_rowBytes = 0;
    int m_stripBytes = 0;
    int m_stripsPerPlane = 0;
    CComFile* m_file = nullptr;
    CTIFFTagWriter* m_tags = nullptr;
    CTIFFTagWriter* m_subfileTag = nullptr;
    CTIFFTagWriter* m_imageLengthTag = nullptr;
    CTIFFTagWriter* m_stripOffsetsTag = nullptr;
    CTIFFTagWriter* m_stripByteCountsTag = nullptr;
    TiffStripBuffer m_strips[4];
};
