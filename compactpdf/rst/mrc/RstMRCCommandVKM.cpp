#include "compactpdf/rst/mrc/RstMRCCommandVKM.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstTransformColorTo.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/mrc/RstMRCCanvas.h"
#include "compactpdf/rst/mrc/RstVKMSegmenterImpl.h"
#include "compactpdf/src/SLargeBlock.h"
#include "compactpdf/src/SState.h"

#include <cstdlib>

RstMRCCommandVKM::RstMRCCommandVKM(const char* parameterFile)
    : parameter_file(parameterFile != nullptr ? parameterFile : ""),
      // The segmenter's allocators: the library's large pool is SLargeBlock's, its zeroed blocks resident.
      page_buffers(SBlockCache_Create(SLargeBlock_Malloc, SLargeBlock_CallocResident, SLargeBlock_Free)) {}

RstMRCCommandVKM::~RstMRCCommandVKM() {
    SBlockCache_Destroy(page_buffers);
}

RstMRCCanvas* RstMRCCommandVKM::create(RstRead* page, double xResolution, double yResolution) {
    if (page == nullptr) {
        RstEnvironment::instance()->report(this, INVALID_PARAM, "RstMRCCommandVKM::create");
        return nullptr;
    }
    const RstHeader header(page);
    const RstColorType* target = header.samples_per_pixel == 1 ? RstColorType::gray() : RstColorType::ycbcr();
    RstRoot* converted = RstTransformColorTo::create(page, target);
    if (converted == nullptr) {
        page->release(); // marked failed by the conversion's factory; it is ours to let go
        return nullptr;
    }
    RstVKMSegmenterImpl* segmenter = RstVKMSegmenterImpl::create(converted, xResolution, yResolution,
                                                                 parameter_file.c_str(), page_buffers);
    if (segmenter == nullptr) {
        converted->release();
        return nullptr;
    }
    RstMRCCanvas* canvas = nullptr;
    try {
        canvas = segmenter->make();
    } catch (...) {
        segmenter->release();
        throw;
    }
    // Ends the library's context and everything of the page; the canvas reads copies of the planes.
    segmenter->release();
    return canvas;
}
