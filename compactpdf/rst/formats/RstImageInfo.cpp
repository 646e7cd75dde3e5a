#include "compactpdf/rst/formats/RstImageInfo.h"

#include "compactpdf/rst/formats/RstReadBMP.h"
#include "compactpdf/rst/formats/RstReadCALSRaster.h"
#include "compactpdf/rst/formats/RstReadSunras.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/jpeg/RstReadJFIF.h"
#include "compactpdf/rst/jpeg/RstReadJPEG.h"
#include "compactpdf/rst/jpeg/RstReadJPEGFax.h"
#include "compactpdf/rst/jpeg/RstReadJPEGHeader.h"
#include "compactpdf/rst/tiff/RstReadTIFF.h"

#include <memory>
#include <new>

namespace {
const char* const kText = "RstImageInfo::create()";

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

RstImageInfo::RstImageInfo(InputStorage* storage_, int32_t position, RstPrivateHeader* privateHeader,
                           const RstHeader& header, int x, int y, int code)
    : RstHeader(header), x_resolution(x), y_resolution(y), format(code), storage(storage_),
      m_private(privateHeader) {
    storage->seek(position);
}

RstImageInfo* RstImageInfo::create(InputStorage* storage, int page) {
    if (storage == nullptr || storage->bad() || page <= 0) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kText);
        return nullptr;
    }
    RstEnvironment* env = RstEnvironment::instance();
    const int32_t position = storage->tell();
    auto make = [&](RstPrivateHeader* priv, const RstHeader& h, int x, int y, int code) -> RstImageInfo* {
        auto* info = new (std::nothrow) RstImageInfo(storage, position, priv, h, x, y, code);
        if (info == nullptr) {
            RstPrivateHeader::release(priv);
            storage->seek(position);
            env->report(nullptr, NOT_ENOUGH_MEMORY, kText);
        }
        return info;
    };
    if (env->format_enabled(RstImageFormat::FLAG_TIFF)) {
        storage->rewind();
        RstReadTIFFHeader* tiff =
            RstReadTIFF::private_header(storage, static_cast<uint32_t>(page), RstReadTIFF::kReadFlags);
        if (tiff != nullptr) {
            const RstHeader h = tiff->header();
            return make(tiff, h, static_cast<int>(tiff->x_dpi()), static_cast<int>(tiff->y_dpi()),
                        RstImageFormat::TIFF);
        }
    }
    if (page == 1 && env->format_enabled(RstImageFormat::FLAG_JPEG)) {
        for (const JpegRow& row : kJpegProbes) {
            storage->rewind();
            RstReadJPEGHeader* jpeg = row.probe(storage);
            if (jpeg != nullptr) {
                const RstHeader h = jpeg->rst_header();
                const int x = row.resolution ? jpeg->x_resolution() : 0;
                const int y = row.resolution ? jpeg->y_resolution() : 0;
                return make(jpeg, h, x, y, row.code);
            }
        }
    }
    if (page == 1 && env->format_enabled(RstImageFormat::FLAG_BMP)) {
        storage->rewind();
        if (RstReadBMPHeader* bmp = RstReadBMP::private_header(storage)) {
            const RstHeader h = bmp->header();
            return make(bmp, h, bmp->x_dpi(), bmp->y_dpi(), RstImageFormat::BMP);
        }
    }
    if (page == 1 && env->format_enabled(RstImageFormat::FLAG_SUN_RASTER)) {
        storage->rewind();
        if (RstSunrasHeader* sun = RstReadSunras::private_header(storage)) {
            // The delivered description (channel order, colour map) is the reader's own.
            std::unique_ptr<RstSunrasHeader> owned(sun);
            const int32_t dataStart = storage->tell();
            RstRead* reader = RstReadSunras::create(storage, sun);
            if (reader == nullptr) {
                storage->seek(position);
                return nullptr;
            }
            const RstHeader h(reader);
            reader->release();
            storage->seek(dataStart);
            return make(owned.release(), h, 0, 0, RstImageFormat::SUN_RASTER);
        }
    }
    if (page == 1 && env->format_enabled(RstImageFormat::FLAG_CALS)) {
        storage->rewind();
        if (RstReadCALSRasterHeader* cals = RstReadCALSRaster::private_header(storage)) {
            const RstHeader h = cals->header();
            return make(cals, h, cals->density(), cals->density(), RstImageFormat::CALS);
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
        std::unique_ptr<RstReadTIFFHeader> chain(
            RstReadTIFF::private_header(storage, RstReadTIFF::kReadFlags));
        if (chain) {
            count = 0;
            for (RstReadTIFFFXHeader* h = chain.get(); h != nullptr; h = h->next_page_header())
                ++count;
        }
    }
    storage->seek(position);
    m_pageCount = count;
    return m_pageCount;
}
