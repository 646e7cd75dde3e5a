#include "compactpdf/rst/formats/RstReadRaster.h"

#include "compactpdf/rst/formats/RstReadBMP.h"
#include "compactpdf/rst/formats/RstReadCALSRaster.h"
#include "compactpdf/rst/colour/RstConvertColorRange.h"
#include "compactpdf/rst/colour/RstITULABRange.h"
#include "compactpdf/rst/formats/RstReadEdmicsMMR.h"
#include "compactpdf/rst/formats/RstReadEdmicsRLC.h"
#include "compactpdf/rst/formats/RstReadGIF.h"
#include "compactpdf/rst/formats/RstReadLZW23.h"
#include "compactpdf/rst/formats/RstReadPNG.h"
#include "compactpdf/rst/formats/RstReadSunras.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/jpeg/RstReadJPEG.h"
#include "compactpdf/rst/jpeg/RstReadJPEGHeader.h"
#include "compactpdf/rst/tiff/RstReadExif.h"
#include "compactpdf/rst/tiff/RstReadTIFF.h"
#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"
#include "compactpdf/rst/framework/RstRootPtr.h"
#include "compactpdf/rst/tiff/RstTIFFTypes.h"

#include <memory>

namespace {

// The colour-range step of the TIFF road: an ITU Lab page whose Decode values give a range of its own is
// delivered in the default ITU-T T.42 range, so that every later stage sees one encoding. The reader is
// released when the step cannot be built.
RstRead* rst_sniff_to_default_lab_range(RstRead* reader, const RstTIFFFXHeader& header) {
    if (reader == nullptr || header.photometric_interpretation != RstTIFF6Types::PHOTOMETRIC_ITULAB ||
        header.decode.empty())
        return reader;
    RstRootPtr held(reader);
    const std::unique_ptr<RstMatrix<double>> from = header.decode_range().decode_matrix();
    const std::unique_ptr<RstMatrix<double>> to = RstITULABRange::default_range()->encode_matrix();
    if (!from || !to)
        return nullptr;
    if (!held.advance(RstConvertColorRange::create(reader, *from, *to, nullptr)))
        return nullptr;
    return static_cast<RstRead*>(held.hand_over());
}

} // namespace

RstRead* RstReadRaster::create(InputStorage* storage, int page) {
    const char* const text = "RstReadRaster::create()";
    if (storage == nullptr || storage->bad() || page <= 0) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, text);
        return nullptr;
    }
    const int32_t position = storage->tell();
    RstReadExifJPEG::install_in_jpeg_probe(); // the JPEG probe below covers Exif-in-JPEG too
    RstReadLZW23::install_in_tiff_reader();   // TIFF pages may have LZW strips
    {
        RstPrivateHeaderPtr<RstReadTIFFHeader> tiff(
            RstReadTIFF::private_header(storage, static_cast<uint32_t>(page), RstReadTIFF::kReadFlags));
        if (tiff)
            return rst_sniff_to_default_lab_range(RstReadTIFF::create(storage, tiff.get(), false), *tiff);
    }
    if (page == 1) {
        storage->seek(position);
        RstPrivateHeaderPtr<RstReadJPEGHeader> jpeg(RstReadJPEG::private_header(storage));
        if (jpeg) {
            storage->seek(position);
            return RstReadJPEG::create(storage, jpeg.get(), nullptr);
        }
    }
    if (page == 1) {
        storage->seek(position);
        RstPrivateHeaderPtr<RstReadBMPHeader> bmp(RstReadBMP::private_header(storage));
        if (bmp)
            return RstReadBMP::create(storage, bmp.get(), true);
        // PDF comes here once the PDF page reader is built (the JPEG probe above covers Exif).
        storage->seek(position);
        RstPrivateHeaderPtr<RstReadPNGHeader> png(RstReadPNG::private_header(storage));
        if (png)
            return RstReadPNG::create(storage, png.get());
        storage->seek(position);
        RstPrivateHeaderPtr<RstSunrasHeader> sun(RstReadSunras::private_header(storage));
        if (sun)
            return RstReadSunras::create(storage, sun.get());
        storage->seek(position);
        RstPrivateHeaderPtr<RstReadCALSRasterHeader> cals(RstReadCALSRaster::private_header(storage));
        if (cals)
            return RstReadCALSRaster::create(storage, cals.get(), 3);
        storage->seek(position);
        RstPrivateHeaderPtr<RstReadEdmicsMMRHeader> mmr(RstReadEdmicsMMR::private_header(storage));
        if (mmr)
            return RstReadEdmicsMMR::create(storage, mmr.get());
        storage->seek(position);
        RstPrivateHeaderPtr<RstReadEdmicsRLCHeader> rlc(RstReadEdmicsRLC::private_header(storage));
        if (rlc)
            return RstReadEdmicsRLC::create(storage, rlc.get());
        storage->seek(position);
        RstPrivateHeaderPtr<RstReadGIFHeader> gif(RstReadGIF::private_header(storage));
        if (gif)
            return RstReadGIF::create(storage, gif.get());
    }
    storage->seek(position);
    RstEnvironment::instance()->report(nullptr, UNKNOWN_FORMAT, text);
    return nullptr;
}
