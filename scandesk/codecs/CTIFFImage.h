#pragma once
// The TIFF member of the image class family (image type 1): reads one page (image file
// directory) of a TIFF file into image data blocks and writes one page, uncompressed or as one
// JPEG strip coded by an inner CJPEGImage. Its directories are held in the tag model
// (CTopTIFFTag).
//
// The base offset has two meanings: in base mode (SetBase) it is the position of the TIFF header
// inside a larger file; otherwise it is the offset of the directory to read or write (0: the
// first directory, or a new file).
//
// Pixel types: 1 (1 bit), 3 (8-bit grey), 5 (8-bit palette), 7 (RGB); 8 is written as 7.
// Readable pages: uncompressed strips of 1- or 8-bit samples, and JPEG strips (compression 6 or 7)
// whose first strip holds a complete JPEG stream. Headers of CCITT pages (3, 4) read, but their
// rows do not.
//
// Failures are thrown as unsigned codes: -3506 pixel type, bits or photometric interpretation not
// handled; -3507 compression not handled (also by ReadRows for a page whose rows this class cannot
// decode, and for YCbCr without JPEG); -3508 and -3509 from the tag model, and -3509 for strips
// that the directory places outside the file or does not name; 8 out of memory.

#include <cstdint>

#include "scandesk/Common/ComErrors.h"
#include "scandesk/Image/CComImage.h"
#include "scandesk/Image/JpegStripHolder.h"

class CComFile;
class CJPEGImage;
class CMemoryFile;
class CTIFFTag;
class CTopTIFFTag;

constexpr unsigned long kComErrTiffPixel = ComError_Code(-3506);
constexpr unsigned long kComErrTiffCompression = ComError_Code(-3507);
constexpr unsigned long kComErrTiffHeader = ComError_Code(-3509);

class CTIFFImage : public CComImage, public JpegStripHolder {
public:
    static constexpr int kExtraSlots = 8;

    /// Hands the maker of TIFF images to the toolkit's image factory (CComImage::SetTiffImageMaker),
    /// which lives below the codecs and cannot name this class. Programs call it at start-up, and the
    /// functions above the codecs that ask the factory for an image of a type read from data call it
    /// too; calling it again is harmless.
    static void Install();

    CTIFFImage(int32_t resolutionX, int32_t resolutionY);
    /// Deletes the directory, the extra entries and the inner JPEG image.
    ~CTIFFImage() override;

    int GetType() override { return kTypeTiff; }
    /// Stored, and passed to the inner JPEG image.
    void SetRowCache(int flag) override;
    void ReadHeader(CComFile* file) override;
    void WriteHeader(CComFile* file, const ImageRect& rect, int32_t pixelType, const int32_t resolution[2],
                     PaletteRecord* palette) override;
    void ReadRows(CImageData* block) override;
    void WriteRows(CImageData* block) override;
    int EndRows() override;

    /// The directory to read or write (0: the first, or a new file) and the NewSubfileType to write.
    void SelectPage(int32_t offset, uint16_t newSubfileType);
    /// Base mode: the TIFF header lies at `offset` in the file.
    void SetBase(int32_t offset);
    /// The NewSubfileType of the page read.
    uint16_t GetPageIndex() const { return m_newSubfileType; }
    /// The directory's next-IFD offset (0 without a directory).
    uint32_t NextIfdOffset() const;
    /// Makes the file's length the directory's next-IFD offset and answers it (opens a closed file
    /// for reading for the call).
    uint32_t LinkNextPage();
    /// Writes the directory's next-IFD offset at its stored position (opens a closed file for the
    /// call).
    void WriteNextLink();
    /// Keeps the entry (taken) for the next directory written; with all slots taken it is deleted.
    void AddExtraEntry(CTIFFTag* entry);
    /// StripOffsets value n (1-based), plus the base offset in base mode.
    int32_t StripOffset(uint32_t n) const;
    /// The absolute position of the directory's next-IFD field, or -1 without a directory.
    int32_t IfdPosition() const;
    /// For a JPEG page, a new memory file holding the coded strip (the caller owns it); else null.
    CMemoryFile* CopyJpegStrip();
    /// For a JPEG page: the source file's JPEG data replaces the page's strip (written at the first
    /// strip offset); EndRows then records its length in the directory. The source stays the
    /// caller's and must outlive EndRows. Pages of other compressions are left as they are.
    void OpenJpegStrip(CComFile* source) override;

    /// Compression of pages written: 1 (none), 6 or 7 (one JPEG strip).
    void SetCompression(uint16_t compression) override { m_compression = compression; }
    /// The photometric interpretation of pages written; 0 (the default) chooses it from the pixel
    /// type (1 grey or bilevel, 3 palette, 2 RGB, 6 RGB in a JPEG strip).
    void SetPhotometric(uint16_t photometric) override { m_photometricToWrite = photometric; }
    uint16_t GetCompression() const { return m_compression; }
    /// Quality preset of the inner JPEG image (0 finest ... 10 coarsest).
    void SetJpegPreset(int preset) { m_jpegPreset = preset; }

private:
    bool IsJpeg() const { return m_compression == 6 || m_compression == 7; }
    void ReadUncompressedRows(CImageData* block);
    void WriteUncompressedRows(CImageData* block);
    void DeleteInnerJpeg();

    CTopTIFFTag* m_directory = nullptr;
    CTIFFTag* m_extra[kExtraSlots] = {};
    uint16_t m_newSubfileType = 0;
    int16_t m_reading = 1;
    CJPEGImage* m_jpeg = nullptr;
    int m_jpegPreset = 2;
    uint16_t m_compression = 1;
    int m_baseMode = 0;
    int32_t m_firstStripOffset = 0;
    int32_t m_photometric = 1;
    bool m_jpegOpenedFile = false;
    uint16_t m_photometricToWrite = 0;
};
