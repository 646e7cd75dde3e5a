/*
 * Holds one row of functions per image format and serves the rows in two orders, one for
 * describing an image and one for opening it. A row's probe looks at the storage and answers a
 * private header or null; describe and create then take that header as a base reference and cast
 * it back to the class the probe made. The functions of a row therefore belong together, and a
 * header must never be passed to another row. The storage position is shared between the steps:
 * create counts on the place where the probe left it, unless the row seeks by itself.
 */
#include "compactpdf/rst/formats/SniffTable_internal.h"

#include "compactpdf/rst/colour/RstConvertColorRange.h"
#include "compactpdf/rst/colour/RstITULABRange.h"
#include "compactpdf/rst/formats/RstBMPHeader.h"
#include "compactpdf/rst/formats/RstCALSRasterHeader.h"
#include "compactpdf/rst/formats/RstEdmicsMMRHeader.h"
#include "compactpdf/rst/formats/RstEdmicsRLCHeader.h"
#include "compactpdf/rst/formats/RstReadBMP.h"
#include "compactpdf/rst/formats/RstReadCALSRaster.h"
#include "compactpdf/rst/formats/RstReadEdmicsMMR.h"
#include "compactpdf/rst/formats/RstReadEdmicsRLC.h"
#include "compactpdf/rst/formats/RstReadGIF.h"
#include "compactpdf/rst/formats/RstReadGIFHeader.h"
#include "compactpdf/rst/formats/RstReadPNG.h"
#include "compactpdf/rst/formats/RstReadPNGHeader.h"
#include "compactpdf/rst/formats/RstReadSunras.h"
#include "compactpdf/rst/formats/RstSunrasHeader.h"
#include "compactpdf/rst/framework/RstImageFormat.h"
#include "compactpdf/rst/framework/RstRootPtr.h"
#include "compactpdf/rst/jpeg/RstReadJFIF.h"
#include "compactpdf/rst/jpeg/RstReadJPEG.h"
#include "compactpdf/rst/jpeg/RstReadJPEGFax.h"
#include "compactpdf/rst/jpeg/RstReadJPEGHeader.h"
#include "compactpdf/rst/pdf/RstReadPDF.h"
#include "compactpdf/rst/pdf/RstReadPDFHeader.h"
#include "compactpdf/rst/tiff/RstReadExif.h"
#include "compactpdf/rst/tiff/RstReadExifHeader.h"
#include "compactpdf/rst/tiff/RstReadTIFF.h"
#include "compactpdf/rst/tiff/RstReadTIFFHeader.h"
#include "compactpdf/rst/tiff/RstTIFFTypes.h"

#include <algorithm>
#include <iterator>
#include <memory>

namespace rst_sniff_internal {
namespace {

using Format = RstImageFormat;

// The colour-range step of the TIFF road: an ITU Lab page whose Decode values give a range of its own is
// delivered in the default ITU-T T.42 range, so that every later stage sees one encoding. The reader is
// released when the step cannot be built.
RstRead* to_default_lab_range(RstRead* reader, const RstTIFFFXHeader& header) {
    // Pages that are not ITU Lab, or that carry no Decode values, pass through with the reader
    // unchanged, and so does a null from a failed create.
    if (reader == nullptr || header.photometric_interpretation != RstTIFF6Types::PHOTOMETRIC_ITULAB ||
        header.decode.empty())
        return reader;
    // From here the reader is held, so the early returns below need no release of their own.
    RstRootPtr held(reader);
    // Two matrices describe the change: the page's own range is decoded with the first, and the
    // result is encoded in the default range with the second. Without both there is no conversion,
    // and the page is refused rather than delivered in the wrong range.
    const std::unique_ptr<RstMatrix<double>> from = header.decode_range().decode_matrix();
    const std::unique_ptr<RstMatrix<double>> to = RstITULABRange::default_range()->encode_matrix();
    if (!from || !to)
        return nullptr;
    if (!held.advance(RstConvertColorRange::create(reader, *from, *to, nullptr)))
        return nullptr;
    // Ownership leaves the holder here; otherwise the finished chain would be released on return.
    return static_cast<RstRead*>(held.hand_over());
}

// Rows of the JPEG probes: the probe, and the description of its header with the resolution the header
// gives (a JFIF density, an Exif block's resolution; none for a file without either).
template <RstReadJPEGHeader* (*Probe)(InputStorage*)>
RstPrivateHeader* jpeg_probe(InputStorage* s, uint32_t) {
    // The wrapper gives the probe the signature of the table: the result becomes a base pointer
    // and the page number is dropped, since JPEG rows are not paged.
    return Probe(s);
}
bool describe_jpeg(RstPrivateHeader& p, InputStorage*, Description& out) {
    // The cast holds for the three JPEG rows alike, because jpeg_probe accepts only probes that
    // return this header class.
    auto& h = static_cast<RstReadJPEGHeader&>(p);
    if (!h.frame_read) {
        // SOI and EOI alone, or tables alone: a stream without a frame holds no image of any kind.
        return false;
    }
    out.header = h.rst_header();
    out.x = h.x_resolution();
    out.y = h.y_resolution();
    return true;
}

// An image that only one probe recognises, with the header held as the probe's class.
template <class Header, Header* (*Probe)(InputStorage*)>
RstPrivateHeader* single_probe(InputStorage* s, uint32_t) {
    // A function returning Header* does not convert to the table's pointer type, so this wrapper
    // does the step to the base class. The Header named in a row must match the casts in that
    // row's describe and create.
    return Probe(s);
}

// The two numbers after the flag are the info order and the reader order. Sorted by the second,
// the reader asks TIFF, JPEG, BMP, Exif, PDF, PNG, Sun raster, CALS raster, EDMICS MMR, EDMICS RLC
// and GIF. JFIF and JPEG fax have 0 there and a null create, and these two must go together: a row
// with a reader order above 0 needs a create function.
const FormatRow kRows[] = {
    {"TIFF", Format::TIFF, Format::FLAG_TIFF, 1, 1, true,
     [](InputStorage* s, uint32_t page) -> RstPrivateHeader* {
         // One of the two probes that use the page number; the header it returns already belongs
         // to that page, so create needs no page argument.
         return RstReadTIFF::private_header(s, page, RstReadTIFF::kReadFlags);
     },
     [](RstPrivateHeader& p, InputStorage*, Description& out) {
         auto& h = static_cast<RstReadTIFFHeader&>(p);
         out.header = h.header();
         // The resolution is kept in whole dots per inch, and the cast cuts off any fraction:
         // 203.2 becomes 203.
         out.x = static_cast<int>(h.x_dpi());
         out.y = static_cast<int>(h.y_dpi());
         return true;
     },
     [](InputStorage* s, RstPrivateHeader& p, int32_t) {
         auto& h = static_cast<RstReadTIFFHeader&>(p);
         // The same header serves twice, first to build the reader and then to decide whether a
         // Lab conversion goes on top of it.
         return to_default_lab_range(RstReadTIFF::create(s, &h, false), h);
     }},
    {"PDF", Format::PDF, Format::FLAG_PDF, 2, 5, true,
     [](InputStorage* s, uint32_t page) -> RstPrivateHeader* { return RstReadPDF::private_header(s, page); },
     [](RstPrivateHeader& p, InputStorage*, Description& out) {
         auto& h = static_cast<RstReadPDFHeader&>(p);
         out.header = h.rst_header();
         out.x = static_cast<int>(h.x_resolution());
         out.y = static_cast<int>(h.y_resolution());
         // The only row that fills in pages; elsewhere the count keeps its default of 0, which
         // means not known yet.
         out.pages = static_cast<int>(h.document().page_count);
         return true;
     },
     [](InputStorage* s, RstPrivateHeader& p, int32_t) {
         return RstReadPDF::create_from_header(s, &static_cast<RstReadPDFHeader&>(p));
     }},
    {"JFIF", Format::JPEG, Format::FLAG_JPEG, 3, 0, false, &jpeg_probe<&RstReadJFIF::private_header>,
     &describe_jpeg, nullptr},
    {"BMP", Format::BMP, Format::FLAG_BMP, 4, 3, false,
     &single_probe<RstReadBMPHeader, &RstReadBMP::private_header>,
     [](RstPrivateHeader& p, InputStorage*, Description& out) {
         auto& h = static_cast<RstReadBMPHeader&>(p);
         out.header = h.header();
         out.x = h.x_dpi();
         out.y = h.y_dpi();
         return true;
     },
     [](InputStorage* s, RstPrivateHeader& p, int32_t) {
         return RstReadBMP::create(s, &static_cast<RstReadBMPHeader&>(p), true);
     }},
    {"Exif", Format::EXIF, Format::FLAG_EXIF, 5, 4, false,
     &single_probe<RstReadExifHeader, &RstReadExif::private_header>,
     [](RstPrivateHeader& p, InputStorage*, Description& out) {
         auto& h = static_cast<RstReadExifHeader&>(p);
         out.header = h.header();
         out.x = static_cast<int>(h.x_dpi());
         out.y = static_cast<int>(h.y_dpi());
         return true;
     },
     [](InputStorage* s, RstPrivateHeader& p, int32_t position) {
         // Goes back to where the caller found the storage, since this reader starts from the
         // beginning of the image and not from where the probe stopped.
         s->seek(position);
         return RstReadExif::create(s, &static_cast<RstReadExifHeader&>(p));
     }},
    {"JPEG fax", Format::JPEG_FAX, Format::FLAG_JPEG, 6, 0, false,
     &jpeg_probe<&RstReadJPEGFax::private_header>, &describe_jpeg, nullptr},
    {"PNG", Format::PNG, Format::FLAG_PNG, 7, 6, false,
     &single_probe<RstReadPNGHeader, &RstReadPNG::private_header>,
     [](RstPrivateHeader& p, InputStorage*, Description& out) {
         auto& h = static_cast<RstReadPNGHeader&>(p);
         // The PNG info object writes straight into the description, both the header and the two
         // resolution values.
         h.info()->rst_header(out.header);
         h.info()->resolution(out.x, out.y);
         return true;
     },
     [](InputStorage* s, RstPrivateHeader& p, int32_t) {
         return RstReadPNG::create(s, &static_cast<RstReadPNGHeader&>(p));
     }},
    {"Sun raster", Format::SUN_RASTER, Format::FLAG_SUN_RASTER, 8, 7, false,
     &single_probe<RstSunrasHeader, &RstReadSunras::private_header>,
     [](RstPrivateHeader& p, InputStorage* s, Description& out) {
         // The delivered description (channel order, colour map) is the reader's own; a run-length file
         // (type 2) says so by its coding.
         auto& sun = static_cast<RstSunrasHeader&>(p);
         // Remembered because a trial reader is built on the same storage just below, and a later
         // create must still find the position the probe left.
         const int32_t dataStart = s->tell();
         RstRootPtr reader(RstReadSunras::create(s, &sun));
         if (!reader)
             return false;
         // Taken from the live reader, so the description agrees with what that reader will
         // deliver. No resolution is set, so x and y stay 0.
         out.header = RstHeader(reader.get());
         if (sun.type() == 2)
             out.header.coding = RstHeader::CODING_SUN_RLE;
         // The trial reader goes before the position is restored, so the seek has the last word on
         // where the storage stands.
         reader.reset();
         s->seek(dataStart);
         return true;
     },
     [](InputStorage* s, RstPrivateHeader& p, int32_t) {
         return RstReadSunras::create(s, &static_cast<RstSunrasHeader&>(p));
     }},
    {"EDMICS MMR", Format::EDMICS_MMR, Format::FLAG_EDMICS_MMR, 9, 9, false,
     &single_probe<RstReadEdmicsMMRHeader, &RstReadEdmicsMMR::private_header>,
     [](RstPrivateHeader& p, InputStorage*, Description& out) {
         auto& h = static_cast<RstReadEdmicsMMRHeader&>(p);
         out.header = h.header();
         // The header has a single resolution, which is used for both directions.
         out.x = out.y = h.resolution();
         return true;
     },
     [](InputStorage* s, RstPrivateHeader& p, int32_t) {
         return RstReadEdmicsMMR::create(s, &static_cast<RstReadEdmicsMMRHeader&>(p));
     }},
    {"EDMICS RLC", Format::EDMICS_RLC, Format::FLAG_EDMICS_RLC, 10, 10, false,
     &single_probe<RstReadEdmicsRLCHeader, &RstReadEdmicsRLC::private_header>,
     [](RstPrivateHeader& p, InputStorage*, Description& out) {
         auto& h = static_cast<RstReadEdmicsRLCHeader&>(p);
         out.header = h.header();
         out.x = out.y = h.resolution();
         return true;
     },
     [](InputStorage* s, RstPrivateHeader& p, int32_t) {
         return RstReadEdmicsRLC::create(s, &static_cast<RstReadEdmicsRLCHeader&>(p));
     }},
    {"CALS raster", Format::CALS, Format::FLAG_CALS, 11, 8, false,
     &single_probe<RstReadCALSRasterHeader, &RstReadCALSRaster::private_header>,
     [](RstPrivateHeader& p, InputStorage*, Description& out) {
         auto& h = static_cast<RstReadCALSRasterHeader&>(p);
         out.header = h.header();
         out.x = out.y = h.density();
         return true;
     },
     [](InputStorage* s, RstPrivateHeader& p, int32_t) {
         return RstReadCALSRaster::create(s, &static_cast<RstReadCALSRasterHeader&>(p), 3);
     }},
    {"GIF", Format::GIF, Format::FLAG_GIF, 12, 11, false,
     &single_probe<RstReadGIFHeader, &RstReadGIF::private_header>,
     [](RstPrivateHeader& p, InputStorage*, Description& out) {
         // GIF gives no resolution here, so x and y keep their default of 0.
         out.header = static_cast<RstReadGIFHeader&>(p).header;
         return true;
     },
     [](InputStorage* s, RstPrivateHeader& p, int32_t) -> RstRead* {
         return RstReadGIF::create(s, &static_cast<RstReadGIFHeader&>(p));
     }},
    // The plain JPEG probe also accepts JPEG fax, JFIF and Exif-in-JPEG streams, each with its own header:
    // for the information it comes last, for the reader second.
    {"JPEG", Format::JPEG, Format::FLAG_JPEG, 13, 2, false, &jpeg_probe<&RstReadJPEG::private_header>,
     &describe_jpeg,
     [](InputStorage* s, RstPrivateHeader& p, int32_t position) {
         // Like the Exif row, this one starts again at the caller's position instead of continuing
         // after the probe.
         s->seek(position);
         return RstReadJPEG::create(s, &static_cast<RstReadJPEGHeader&>(p), nullptr);
     }},
};

// The argument picks the column to sort by, so one function builds both lists. The result points
// into kRows, which lives as long as the program, so the pointers stay valid.
std::vector<const FormatRow*> ordered(int FormatRow::*order) {
    std::vector<const FormatRow*> rows;
    for (const FormatRow& row : kRows)
        if (row.*order > 0)
            rows.push_back(&row);
    // std::sort does not keep equal elements in order, so the numbers within a column must stay
    // distinct. Gaps do no harm, as only the comparison counts.
    std::sort(rows.begin(), rows.end(),
              [&](const FormatRow* a, const FormatRow* b) { return a->*order < b->*order; });
    return rows;
}

} // namespace

const std::vector<const FormatRow*>& rows_for_info() {
    // Built on the first call and kept, so the returned reference stays valid and later calls cost
    // no sorting.
    static const std::vector<const FormatRow*> rows = ordered(&FormatRow::infoOrder);
    return rows;
}

const std::vector<const FormatRow*>& rows_for_reader() {
    static const std::vector<const FormatRow*> rows = ordered(&FormatRow::readerOrder);
    return rows;
}

} // namespace rst_sniff_internal
