#include "compactpdf/rst/jpeg/RstWriteJPEG.h"

#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstPushPullWriteBridge.h"
#include "compactpdf/rst/framework/RstReadCode.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/jpeg/RstPushWriteJPEG.h"

RstWrite* RstWriteJPEG::create(RstRead* input, OutputStorage* storage, const RstWriteJPEGOption* option,
                               int fillOrder) {
    static const char* const kText = "RstWriteJPEG::create()";
    RstCreateGuard guard(input);
    if (input == nullptr || storage == nullptr || storage->bad()) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kText);
        return nullptr;
    }
    if (dynamic_cast<RstReadCode*>(input) != nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_OPERATION, kText);
        return nullptr;
    }
    // The low-pass prefilter of the chroma planes needs the convolution nodes of the image operations;
    // until they are at hand the encoder averages each reduced chroma cell instead, which smooths the
    // planes in the same direction.
    const RstWriteJPEGOption* used = option;
    RstWriteJPEGOption averaged(200, 200, 75, RST_JPEG_SAMPLING_444);
    if (option != nullptr && option->chroma_filter == 2 && option->sampling != RST_JPEG_SAMPLING_444) {
        averaged = *option;
        averaged.chroma_filter = 1;
        used = &averaged;
    }
    RstPushWriteJPEG* writer = RstPushWriteJPEG::create(storage, RstHeader(input), used, fillOrder);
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
