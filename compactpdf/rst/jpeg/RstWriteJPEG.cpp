#include "compactpdf/rst/jpeg/RstWriteJPEG.h"

#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstPushPullWriteBridge.h"
#include "compactpdf/rst/framework/RstReadCode.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/jpeg/RstPushWriteJPEG.h"
#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstSelectChannel.h"
#include "compactpdf/rst/framework/RstDivide.h"
#include "compactpdf/rst/framework/RstDivideReader.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/ops/RstConvolutionFilterN.h"
#include "compactpdf/rst/ops/RstKernel.h"
#include "compactpdf/rst/ops/RstMerge8bitPlanes.h"

#include <vector>

namespace {

/// The low-pass kernel of the chroma planes for a sampling word, or false when the word has none.
bool chroma_kernel(int sampling, RstKernel& kernel) {
    switch (sampling) {
    case RST_JPEG_SAMPLING_422:
    case RST_JPEG_SAMPLING_411: {
        static const int32_t kHorizontal[3] = {1024, 2048, 1024};
        return kernel.set(3, 1, 1, 0, kHorizontal);
    }
    case RST_JPEG_SAMPLING_420: {
        // The weights sum to 4093: the chroma loses at most one level.
        static const int32_t kCross[9] = {0, 682, 0, 682, 1365, 682, 0, 682, 0};
        return kernel.set(3, 3, 1, 1, kCross);
    }
    default:
        return false;
    }
}

} // namespace

/// Splits the image into its three planes, low-pass filters planes 1 and 2 and merges them again, so that
/// the encoder, which keeps one sample of each reduced chroma cell, codes smoothed chroma. Answers the
/// merged image, or null after a report (the input stays with the caller's guard).
RstRead* RstWriteJPEG::prefilter_chroma(RstRead* input, int sampling) {
    const RstHeader h(input);
    const RstColorType* colorType = h.color_type;
    RstDivide* divide = RstDivide::create(input, 1, 8);
    if (divide == nullptr) {
        return nullptr;
    }
    std::vector<RstRoot*> planes;
    for (unsigned int c = 0; c < 3; ++c) {
        RstRoot* branch = divide->create_reader();
        RstRoot* plane =
            branch == nullptr ? nullptr : RstSelectChannel::create(branch, c, RstColorType::gray());
        if (plane == nullptr) {
            return nullptr;
        }
        planes.push_back(plane);
    }
    RstKernel kernel;
    if (!chroma_kernel(sampling, kernel)) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstConvolutionFilter::create()");
        return nullptr;
    }
    for (size_t c = 1; c < 3; ++c) {
        planes[c] = RstConvolutionFilter::create(planes[c], kernel, false);
        if (planes[c] == nullptr) {
            return nullptr;
        }
    }
    return dynamic_cast<RstRead*>(RstMerge8bitPlanes::create(planes, colorType));
}

RstWrite* RstWriteJPEG::create(RstRead* input, OutputStorage* storage, const RstWriteJPEGOption* option,
                               int fillOrder) {
    static const char* const kText = "RstWriteJPEG::create()";
    RstCreateGuard guard(input);
    if (input == nullptr || storage == nullptr || storage->bad()) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kText);
        return nullptr;
    }
    if (RstReadCode::is_code_reader(input)) {
        RstEnvironment::instance()->report(nullptr, INVALID_OPERATION, kText);
        return nullptr;
    }
    if (option != nullptr && option->chroma_filter == 2 && option->sampling != RST_JPEG_SAMPLING_444 &&
        RstHeader(input).samples_per_pixel == 3) {
        RstRead* filtered = prefilter_chroma(input, option->sampling);
        if (filtered == nullptr) {
            return nullptr;
        }
        input = filtered;
    }
    RstPushWriteJPEG* writer = RstPushWriteJPEG::create(storage, RstHeader(input), option, fillOrder);
    if (writer == nullptr) {
        return nullptr;
    }
    RstPushPullWriteBridge* bridge = RstPushPullWriteBridge::create(input, writer, storage);
    if (bridge == nullptr) {
        return nullptr; // the bridge has ended the writer
    }
    guard.disarm();
    return bridge;
}
