#include "compactpdf/rst/formats/RstImageInfo.h"

#include "compactpdf/rst/formats/RstReadBMP.h"
#include "compactpdf/rst/formats/RstReadCALSRaster.h"
#include "compactpdf/rst/formats/RstReadEdmicsMMR.h"
#include "compactpdf/rst/formats/RstReadEdmicsRLC.h"
#include "compactpdf/rst/formats/RstReadGIF.h"
#include "compactpdf/rst/formats/RstReadPNG.h"
#include "compactpdf/rst/formats/RstReadSunras.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"
#include "compactpdf/rst/framework/RstRootPtr.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/jpeg/RstReadJFIF.h"
#include "compactpdf/rst/jpeg/RstReadJPEG.h"
#include "compactpdf/rst/jpeg/RstReadJPEGFax.h"
#include "compactpdf/rst/jpeg/RstReadJPEGHeader.h"
#include "compactpdf/rst/pdf/RstReadPDF.h"
#include "compactpdf/rst/pdf/RstReadPDFHeader.h"
#include "compactpdf/rst/tiff/RstReadExif.h"
#include "compactpdf/rst/tiff/RstReadTIFF.h"

#include <memory>
#include <new>
#include <utility>

namespace {
const char* const kText = "RstImageInfo::create()";

// A probe's header held across the calls that may report (and so throw under the default observer).
template <class T> using Owned = RstPrivateHeaderPtr<T>;

using JpegProbe = RstReadJPEGHeader* (*)(InputStorage*);

struct JpegRow {
    JpegProbe probe;
    int code;
    bool resolution;
};

// The JPEG probes in their order.
constexpr JpegRow kJpegProbes[] = {
    {&RstReadJFIF::private_header, RstImageFormat::JPEG, true},
    {&RstReadJPEGFax::private_header, RstImageFormat::JPEG_FAX, true},
    {&RstReadJPEG::private_header, RstImageFormat::JPEG, false},
};
} // namespace

RstImageInfo::RstImageInfo(InputStorage* storage_, int32_t position, Owned<RstPrivateHeader>& privateHeader,
                           const RstHeader& header, int x, int y, int code)
    : RstHeader(header), x_resolution(x), y_resolution(y), format(code), storage(storage_),
      m_private(std::move(privateHeader)) {
    storage->seek(position);
}

RstImageInfo* RstImageInfo::create(InputStorage* storage, int page) {
    if (storage == nullptr || storage->bad() || page <= 0) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kText);
        return nullptr;
    }
    RstEnvironment* env = RstEnvironment::instance();
    const int32_t position = storage->tell();
    RstReadExifJPEG::install_in_jpeg_probe(); // the plain JPEG probe covers Exif-in-JPEG too
    auto make = [&](Owned<RstPrivateHeader> priv, const RstHeader& h, int x, int y,
                    int code) -> RstImageInfo* {
        auto* info = new (std::nothrow) RstImageInfo(storage, position, priv, h, x, y, code);
        if (info == nullptr) {
            priv.reset();
            storage->seek(position);
            env->report(nullptr, NOT_ENOUGH_MEMORY, kText);
        }
        return info;
    };
    if (env->format_enabled(RstImageFormat::FLAG_TIFF)) {
        storage->rewind();
        Owned<RstReadTIFFHeader> tiff(
            RstReadTIFF::private_header(storage, static_cast<uint32_t>(page), RstReadTIFF::kReadFlags));
        if (tiff) {
            const RstHeader h = tiff->header();
            const int x = static_cast<int>(tiff->x_dpi());
            const int y = static_cast<int>(tiff->y_dpi());
            return make(std::move(tiff), h, x, y, RstImageFormat::TIFF);
        }
    }
    if (env->format_enabled(RstImageFormat::FLAG_PDF)) {
        storage->rewind();
        if (Owned<RstReadPDFHeader> pdf{RstReadPDF::private_header(storage, static_cast<uint32_t>(page))}) {
            const RstHeader h = pdf->rst_header();
            const auto x = static_cast<int>(pdf->x_resolution());
            const auto y = static_cast<int>(pdf->y_resolution());
            const auto pages = static_cast<int>(pdf->document().page_count);
            RstImageInfo* info = make(std::move(pdf), h, x, y, RstImageFormat::PDF);
            if (info != nullptr) {
                info->m_pageCount = pages;
            }
            return info;
        }
    }
    if (page == 1 && env->format_enabled(RstImageFormat::FLAG_JPEG)) {
        for (const JpegRow& row : kJpegProbes) {
            storage->rewind();
            Owned<RstReadJPEGHeader> jpeg(row.probe(storage));
            if (jpeg) {
                const RstHeader h = jpeg->rst_header();
                const int x = row.resolution ? jpeg->x_resolution() : 0;
                const int y = row.resolution ? jpeg->y_resolution() : 0;
                return make(std::move(jpeg), h, x, y, row.code);
            }
        }
    }
    if (page == 1 && env->format_enabled(RstImageFormat::FLAG_BMP)) {
        storage->rewind();
        if (Owned<RstReadBMPHeader> bmp{RstReadBMP::private_header(storage)}) {
            const RstHeader h = bmp->header();
            const int x = bmp->x_dpi();
            const int y = bmp->y_dpi();
            return make(std::move(bmp), h, x, y, RstImageFormat::BMP);
        }
    }
    if (page == 1 && env->format_enabled(RstImageFormat::FLAG_PNG)) {
        storage->rewind();
        if (Owned<RstReadPNGHeader> png{RstReadPNG::private_header(storage)}) {
            RstHeader h;
            int x = 0, y = 0;
            png->info()->rst_header(h);
            png->info()->resolution(x, y);
            return make(std::move(png), h, x, y, RstImageFormat::PNG);
        }
    }
    if (page == 1 && env->format_enabled(RstImageFormat::FLAG_SUN_RASTER)) {
        storage->rewind();
        if (Owned<RstSunrasHeader> sun{RstReadSunras::private_header(storage)}) {
            // The delivered description (channel order, colour map) is the reader's own.
            const int32_t dataStart = storage->tell();
            RstRootPtr reader(RstReadSunras::create(storage, sun.get()));
            if (!reader) {
                storage->seek(position);
                return nullptr;
            }
            const RstHeader h(reader.get());
            reader.reset();
            storage->seek(dataStart);
            return make(std::move(sun), h, 0, 0, RstImageFormat::SUN_RASTER);
        }
    }
    if (page == 1 && env->format_enabled(RstImageFormat::FLAG_EDMICS_MMR)) {
        storage->rewind();
        if (Owned<RstReadEdmicsMMRHeader> mmr{RstReadEdmicsMMR::private_header(storage)}) {
            const RstHeader h = mmr->header();
            const int d = mmr->resolution();
            return make(std::move(mmr), h, d, d, RstImageFormat::EDMICS_MMR);
        }
    }
    if (page == 1 && env->format_enabled(RstImageFormat::FLAG_EDMICS_RLC)) {
        storage->rewind();
        if (Owned<RstReadEdmicsRLCHeader> rlc{RstReadEdmicsRLC::private_header(storage)}) {
            const RstHeader h = rlc->header();
            const int d = rlc->resolution();
            return make(std::move(rlc), h, d, d, RstImageFormat::EDMICS_RLC);
        }
    }
    if (page == 1 && env->format_enabled(RstImageFormat::FLAG_CALS)) {
        storage->rewind();
        if (Owned<RstReadCALSRasterHeader> cals{RstReadCALSRaster::private_header(storage)}) {
            const RstHeader h = cals->header();
            const int d = cals->density();
            return make(std::move(cals), h, d, d, RstImageFormat::CALS);
        }
    }
    if (page == 1 && env->format_enabled(RstImageFormat::FLAG_GIF)) {
        storage->rewind();
        if (Owned<RstReadGIFHeader> gif{RstReadGIF::private_header(storage)}) {
            const RstHeader h = gif->header;
            return make(std::move(gif), h, 0, 0, RstImageFormat::GIF);
        }
    }
    storage->seek(position);
    return nullptr;
}

int RstImageInfo::page_count() {
    if (m_pageCount != 0)
        return m_pageCount;
    const int32_t position = storage->tell();
    storage->rewind();
    int count = 1;
    if (RstEnvironment::instance()->format_enabled(RstImageFormat::FLAG_TIFF)) {
        RstPrivateHeaderPtr<RstReadTIFFHeader> chain(
            RstReadTIFF::private_header(storage, RstReadTIFF::kReadFlags));
        if (chain) {
            count = 0;
            for (RstReadTIFFFXHeader* h = chain.get(); h != nullptr; h = h->next_page_header())
                ++count;
        }
    }
    if (count == 1 && RstEnvironment::instance()->format_enabled(RstImageFormat::FLAG_PDF)) {
        storage->rewind();
        RstPrivateHeaderPtr<RstReadPDFHeader> pdf(RstReadPDF::private_header(storage, 1));
        if (pdf) {
            count = static_cast<int>(pdf->document().page_count);
        }
    }
    storage->seek(position);
    m_pageCount = count;
    return m_pageCount;
}
