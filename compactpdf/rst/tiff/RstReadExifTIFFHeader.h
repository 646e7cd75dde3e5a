#pragma once

#include "compactpdf/rst/tiff/RstExifTIFFHeader.h"
#include "compactpdf/rst/tiff/RstExifTIFFIFDReader.h"
#include "compactpdf/rst/tiff/RstReadExifHeader.h"
#include "compactpdf/rst/tiff/RstReadExifPrivateTags.h"
#include "compactpdf/rst/tiff/RstReadTIFFHeaderBase.h"

#include <cstdint>
#include <memory>

/// Whether a TIFF structure whose IFD0 points to no Exif private directory is read. A TIFF file is Exif
/// only with one (else it is a plain TIFF); the TIFF structure of a JPEG file's Exif block is read in any
/// case: its IFD0 holds the image's own Orientation, whatever else the block has.
enum class RstExifIFD { Required, Optional };

/// An Exif TIFF structure: IFD0 as a TIFF model, the following directories (IFD1, the thumbnail) as
/// linked headers, the Exif private directory with its interoperability directory, and the GPS directory.
/// Offsets are taken from the start of the structure, which is the start of the storage it is read from.
class RstReadExifTIFFHeader : public RstExifTIFFHeader,
                              public RstReadExifHeader,
                              public RstReadTIFFHeaderBase {
public:
    /// An empty header (for the directories that follow IFD0).
    RstReadExifTIFFHeader() = default;
    /// Reads the structure from the start of storage with the IFD read flags; read_status -12 when it is
    /// not TIFF, or when IFD0 has no Exif directory and one is required.
    RstReadExifTIFFHeader(InputStorage* storage, uint8_t flags, RstExifIFD exifIFD = RstExifIFD::Required);
    ~RstReadExifTIFFHeader() override = default;

    void release() override { delete this; }

    const RstHeader& header() override { return RstTIFF6Header::header(); }
    int32_t status() const override { return read_status; }
    bool is_tiff() const override { return true; }
    RstReadExifTIFFHeader* exif_tiff_header() override { return this; }
    RstReadJPEGHeader* jpeg_header() override { return nullptr; }
    /// The reader of IFD0's image.
    RstRead* create_reader(InputStorage* storage) override;
    int64_t x_dpi() override { return RstTIFF6Header::x_dpi(); }
    int64_t y_dpi() override { return RstTIFF6Header::y_dpi(); }

    RstTIFFIFDReader* reader() override;
    RstReadTIFFHeaderBase* new_header() override;
    RstTIFF6Header* target_header() override { return this; }

    /// The directory after this one (IFD1 after IFD0), or null.
    RstReadExifTIFFHeader* next_header() const { return static_cast<RstReadExifTIFFHeader*>(next_page()); }

    RstReadExifPrivateTags private_tags;
    RstReadExifGPSInfo gps_info;

private:
    std::unique_ptr<RstExifTIFFIFDReader> m_reader;
};

/// The header of a directory after IFD0 (IFD1 holds the thumbnail).
class RstReadExifThumbHeader : public RstReadExifTIFFHeader {
public:
    RstReadExifThumbHeader() = default;
};
