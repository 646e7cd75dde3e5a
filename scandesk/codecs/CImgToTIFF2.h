#pragma once
// The save flow's TIFF writer: maps each page's colour kind and the option's codings to a TIFF
// page of the TiffBuilder, repacks rows whose delivered length has surplus bytes, and appends
// every page to one file (single-page and multipage alike).
//
// Codings come from the option:
// - a CPdfOption's coding fields: bilevel pages CCITT Group 3 (bilevel compression 2), Group 4
//   (3) or none; grey and RGB pages JPEG (grey compression 2) or none;
// - a CTiffOption's compress flag: bilevel pages Group 4, grey and RGB pages LZW (lossless, and
//   read by every TIFF reader); without the flag, or without an option, no compression.
//
// Failures: a colour kind other than 1 to 3 throws kTiffUnsupportedColour (20000, typed as this
// enumeration, not as an unsigned code); a JPEG page without a JPEG writer throws -3520 before
// anything of the page is written; rows shorter than the packed row throw -3500; calls out of
// order throw -200; the builder's and the file's failures pass on.

#include <cstdint>
#include <memory>

#include "scandesk/codecs/CImgToFile.h"
#include "scandesk/codecs/TiffBuilder.h"

class CImgOption;

enum TiffWriterError { kTiffUnsupportedColour = 20000 };

class CImgToTIFF2 : public CImgToFile {
public:
    CImgToTIFF2() = default;
    ~CImgToTIFF2() override;

    /// Makes the builder and writes the header into the caller's `file`, which must be empty and
    /// at its start.
    void Attach(CImgOption* option, CComFile* file) override;
    /// Creates the file for `path` (opened without truncation: the save flow hands an empty or new
    /// file), then as Attach.
    void Open(CImgOption* option, const char* path) override;
    void BeginPage(CImgParam* page) override;
    /// Rows of the page in any split; surplus bytes at the end of each delivered row are dropped.
    void Write(uint32_t count, const uint8_t* bytes) override;
    int EndPage() override;
    void AbandonPage() override;
    void KeepEndedPages() override;
    /// Ends the builder; an owned file is closed when the writer is deleted.
    void Close() override;
    int GetType() override { return kTypeTiff; }

    /// TIFF compression of a page of `colourKind` under `option`: 1, 3, 4, 5 or 7.
    static int CompressionOf(int colourKind, const CImgOption* option);

private:
    void StartBuilder();

    std::unique_ptr<TiffBuilder> m_builder;
    std::unique_ptr<uint8_t[]> m_repack;
    int m_repackFill = 0;
    int m_inputRowLength = 0;
    int m_packedRowLength = 0;
    bool m_pageOpen = false;
};
