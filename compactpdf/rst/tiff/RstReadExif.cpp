#include "compactpdf/rst/tiff/RstReadExif.h"
#include "compactpdf/rst/tiff/TiffReport_internal.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/jpeg/RstReadJPEG.h"
#include "compactpdf/rst/tiff/RstReadExifJPEGHeader.h"
#include "compactpdf/rst/tiff/RstReadExifTIFFHeader.h"

#include <new>

namespace {

using rst_tiff_internal::report;

bool usable(InputStorage* storage) {
    return storage != nullptr && !storage->bad();
}

/// The verdict shared by both probes: keep a good header, report a warning and keep it, drop a header of
/// another format silently and any other failure with a report.
RstReadExifHeader* verdict(RstReadExifHeader* header, const char* text) {
    if (header == nullptr) {
        report(NOT_ENOUGH_MEMORY, text);
        return nullptr;
    }
    const int32_t status = header->status();
    if (status == 1)
        return header;
    if (status >= 2) {
        report(status, text);
        return header;
    }
    header->release();
    if (status != UNKNOWN_FORMAT)
        report(status, text);
    return nullptr;
}

} // namespace

RstReadExifHeader* RstReadExifJPEG::private_header(InputStorage* storage) {
    const char* text = "RstReadExifJPEG::private_header()";
    if (!usable(storage)) {
        report(INVALID_PARAM, text);
        return nullptr;
    }
    const int32_t at = storage->tell();
    RstReadExifHeader* h = new (std::nothrow) RstReadExifJPEGHeader(storage);
    storage->seek(at);
    // A block whose IFD0 points to no Exif directory makes no Exif file: the file is probed as the JPEG it
    // is, and the block's header still gives the page its Orientation.
    if (h != nullptr && h->status() > 0 && h->exif_tiff_header()->exif_ifd_offset == 0) {
        h->release();
        return nullptr;
    }
    return verdict(h, text);
}

RstReadJPEGHeader* RstReadExifJPEG::jpeg_private_header(InputStorage* storage) {
    if (!usable(storage)) {
        report(INVALID_PARAM, "RstReadExifJPEG::jpeg_private_header()");
        return nullptr;
    }
    // Unlike the Exif probe, the JPEG probe takes a block of IFD0 alone too: the file is the JPEG it is,
    // and the block gives it its resolution, as the Orientation it gives.
    const int32_t at = storage->tell();
    RstReadExifHeader* h = new (std::nothrow) RstReadExifJPEGHeader(storage);
    storage->seek(at);
    h = verdict(h, "RstReadExifJPEG::jpeg_private_header()");
    return h == nullptr ? nullptr : h->jpeg_header();
}

void RstReadExifJPEG::install_in_jpeg_probe() {
    RstReadJPEG::set_exif_probe(&RstReadExifJPEG::jpeg_private_header);
}

RstReadExifHeader* RstReadExifTIFF::private_header(InputStorage* storage) {
    const char* text = "RstReadExifTIFF::private_header()";
    if (!usable(storage)) {
        report(INVALID_PARAM, text);
        return nullptr;
    }
    return verdict(new (std::nothrow) RstReadExifTIFFHeader(storage, 3), text);
}

RstReadExifHeader* RstReadExif::private_header(InputStorage* storage) {
    if (!usable(storage)) {
        report(INVALID_PARAM, "RstReadExif::private_header");
        return nullptr;
    }
    const int32_t at = storage->tell();
    if (RstReadExifHeader* h = RstReadExifJPEG::private_header(storage))
        return h;
    storage->seek(at);
    return RstReadExifTIFF::private_header(storage);
}

RstRead* RstReadExif::create(InputStorage* storage, RstReadExifHeader* header) {
    if (!usable(storage)) {
        report(INVALID_PARAM, "RstReadExif::create()");
        return nullptr;
    }
    if (header != nullptr)
        return header->create_reader(storage);
    RstReadExifHeader* probed = private_header(storage);
    if (probed == nullptr) {
        report(UNKNOWN_FORMAT, "RstReadExif::create()");
        return nullptr;
    }
    RstRead* reader = create(storage, probed);
    probed->release();
    return reader;
}
