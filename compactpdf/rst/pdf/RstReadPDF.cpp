/*
 * Makes the products of one PDF page: a composed reader, an MRC canvas or a reader of the
 * thumbnail's coded bytes. Each function checks its arguments, builds a RstReadPDFToMRCCanvasImpl
 * as a short-lived maker for the page and asks it for the product. The maker goes when the
 * function returns, while the canvas keeps hold of the page data it needs. A null from one step
 * ends the call with null.
 */
#include "compactpdf/rst/pdf/RstReadPDF.h"

#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstImageFormat.h"
#include "compactpdf/rst/framework/RstRootPtr.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/ops/RstClip.h"
#include "compactpdf/rst/geometry/RstScale.h"
#include "compactpdf/rst/mrc/RstComposeMRCCanvas.h"
#include "compactpdf/rst/mrc/RstMRCCanvas.h"
#include "compactpdf/rst/pdf/RstReadPDFHeader.h"
#include "compactpdf/rst/pdf/RstReadPDFThumbnailCode.h"
#include "compactpdf/rst/pdf/RstReadPDFToMRCCanvas.h"
#include "compactpdf/rst/pdf/RstReadPDFToMRCCanvasImpl.h"

#include <memory>

namespace {
bool bad(InputStorage* storage) {
    return storage == nullptr || storage->bad();
}
} // namespace

RstRead* RstReadPDF::create(InputStorage* storage, uint32_t n) {
    RstEnvironment* env = RstEnvironment::instance();
    if (!env->format_enabled(RstImageFormat::FLAG_PDF)) {
        return nullptr;
    }
    if (bad(storage) || n == 0) {
        env->report(nullptr, INVALID_PARAM, "RstReadPDF::create()");
        return nullptr;
    }
    RstRootPtr maker(RstReadPDFToMRCCanvasImpl::create(storage, n));
    if (!maker) {
        return nullptr;
    }
    std::unique_ptr<RstMRCCanvas> canvas(maker.get_as<RstReadPDFToMRCCanvasImpl>()->make());
    if (!canvas) {
        return nullptr;
    }
    // Every object is scaled to its place by linear interpolation.
    const RstScale::Linear command;
    RstRead* composed = RstComposeMRCCanvas::create(canvas.get(), 1.0, command);
    if (composed == nullptr) {
        return nullptr;
    }
    // Until this point a failed composition leaves the canvas with the unique_ptr, which frees it.
    canvas.release(); // the composition owns it now
    // A reader shows the page box only: content beyond it (an image under a smaller CropBox) is cut off.
    const RstReadPDFToMRCCanvasImpl::Shown& shown = maker.get_as<RstReadPDFToMRCCanvasImpl>()->shown();
    if (shown.whole) {
        return composed;
    }
    // The crop is given in the raster's pixels, not the page box's. Content of 620 x 820 placed at
    // (-10, -20) in a box of 600 x 800 is clipped at (10, 20) to 600 x 800.
    RstRoot* cropped =
        RstClip::create(composed, static_cast<uint32_t>(shown.left), static_cast<uint32_t>(shown.top),
                        static_cast<uint32_t>(shown.width), static_cast<uint32_t>(shown.height));
    return dynamic_cast<RstRead*>(cropped);
}

RstRead* RstReadPDF::create_from_header(InputStorage* storage, const RstReadPDFHeader* header) {
    // A header made for page 0 was moved to page 1 by its initialize(), so its page number passes
    // the check for zero.
    return create(storage, header != nullptr ? header->page() : 1);
}

// The canvas keeps the full size of the content: no crop to the page box is made here, and the
// environment's format switch is not asked.
RstMRCCanvas* RstReadPDFToMRCCanvas::create(InputStorage* storage, uint32_t n) {
    if (storage == nullptr || n == 0) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstReadPDFToMRCCanvas::create()");
        return nullptr;
    }
    RstRootPtr maker(RstReadPDFToMRCCanvasImpl::create(storage, n));
    if (!maker) {
        return nullptr;
    }
    return maker.get_as<RstReadPDFToMRCCanvasImpl>()->make();
}

RstRead* RstReadPDFThumbnailCode::create(InputStorage* storage, uint32_t n) {
    constexpr const char* kText = "RstReadPDFThumbnailCode::create()";
    if (bad(storage) || n == 0) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kText);
        return nullptr;
    }
    RstRootPtr maker(RstReadPDFToMRCCanvasImpl::create(storage, n));
    if (!maker) {
        return nullptr;
    }
    // This can be null without a report, as for a page that paints nothing.
    return maker.get_as<RstReadPDFToMRCCanvasImpl>()->thumbnail_code();
}
