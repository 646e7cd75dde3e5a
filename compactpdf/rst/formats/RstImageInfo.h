#pragma once

#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstImageFormat.h"
#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"

#include <cstdint>
#include <memory>

/// What a storage holds: the header of one page, its resolution, the format and the format's private
/// header (owned). Made by probing the storage with each enabled format in a fixed order: TIFF, PDF, then
/// for page 1 only JFIF, BMP, Exif, JPEG fax, PNG, Sun raster, EDMICS MMR and RLC, CALS, GIF and last the
/// plain JPEG probe (which gives no resolution). An Exif file is thus format 9 with the Exif resolution.
class RstImageInfo : public RstHeader {
public:
    /// The information of page (1-based) of storage, or null when no probe accepts it (nothing reported).
    /// A null or bad storage or page 0 reports -2 under "RstImageInfo::create()". The storage position is
    /// the same afterwards as before.
    static RstImageInfo* create(InputStorage* storage, int page);
    /// Whether the storage begins with the signature of format `code`: TIFF ("II*\0" or "MM\0*", TIFF 6.0
    /// section 2) or PDF ("%PDF-", ISO 32000-1 7.5.2); false for any other code. Nothing of a page is read,
    /// so it answers where create() cannot describe the first page (a directory naming a compression
    /// without coding, a document without pages). The storage position is the same afterwards.
    static bool has_signature(InputStorage* storage, int code);

    ~RstImageInfo() override = default;

    /// The number of pages (TIFF: the directories of the chain; PDF: the document's pages, known at once;
    /// other formats 1), computed once.
    int page_count();

    int x_resolution = 0;
    int y_resolution = 0;
    RstImageFormat format;
    InputStorage* storage = nullptr;
    /// The probe's header; stays owned by this object.
    RstPrivateHeader* private_header() const { return m_private.get(); }

private:
    /// Takes privateHeader over; when the allocation fails before this runs, the caller still holds it.
    RstImageInfo(InputStorage* storage, int32_t position, RstPrivateHeaderPtr<>& privateHeader,
                 const RstHeader& header, int x, int y, int code);

    int m_pageCount = 0;
    RstPrivateHeaderPtr<> m_private;
};
