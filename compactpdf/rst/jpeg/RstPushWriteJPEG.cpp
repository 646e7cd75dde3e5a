/*
 * Puts a JPEG encoder behind the line-writing base class. create() checks the storage and the line
 * format, builds the writer and hands it to the shared completion step. create_stage() picks the
 * application-marker mode and makes the encoder over the output stream, and start_stage() gives
 * that encoder its header record. The colour type and the record both come from m_stageHeader,
 * which the constructor builds from the header and the option.
 */
#include "compactpdf/rst/jpeg/RstPushWriteJPEG.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstDefaultResolution.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <memory>
#include <new>

RstPushWriteJPEG::RstPushWriteJPEG(OutputStorage* storage, const RstHeader& header,
                                   const RstWriteJPEGOption& option, int fillOrder)
    : RstPushWriteVantle(storage, header, fillOrder), m_option(option), m_stageHeader(header, option) {}

RstPushWriteJPEG* RstPushWriteJPEG::create(OutputStorage* storage, const RstHeader& header,
                                           const RstWriteJPEGOption* option, int fillOrder) {
    static const char* const kText = "RstPushWriteJPEG::create()";
    if (storage == nullptr || storage->bad()) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kText);
        return nullptr;
    }
    if (header.colormap || header.coding != RstHeader::CODING_RAW || header.bits_per_sample != 8 ||
        (header.samples_per_pixel != 1 && header.samples_per_pixel != 3)) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, kText);
        return nullptr;
    }
    const RstWriteJPEGOption defaults(kRstDefaultDpi, kRstDefaultDpi, 75, RST_JPEG_SAMPLING_444);
    // m_option holds a copy of whichever option is chosen here, not a pointer to it.
    std::unique_ptr<RstPushWriteJPEG> writer(new (std::nothrow) RstPushWriteJPEG(
        storage, header, option != nullptr ? *option : defaults, fillOrder));
    return rst_create_end_push_write(writer);
}

void RstPushWriteJPEG::header(RstHeader& out) {
    out = m_header;
    out.coding = RstHeader::CODING_JPEG;
}

VantleStage* RstPushWriteJPEG::create_stage() {
    uint32_t mode = 8;
    const RstColorType* t = m_stageHeader.color_type;
    // Mode 8 stands unless the marker is wanted and the colour type is known; a type that is none
    // of the four tested below also keeps 8.
    if (m_option.write_application_marker && t != nullptr) {
        if (t->is_lab() || t->is_lstar()) {
            mode = 4;
        } else if (t->is_gray() || t->is_ycbcr()) {
            mode = 1;
        }
    }
    m_markerMode = mode;
    RillowStream* stream = output_stream();
    if (stream == nullptr) {
        // The failure travels as a stage that carries the status, not as a null pointer.
        return rstCreateStatusStage(NOT_ENOUGH_MEMORY);
    }
    return rstCreateJPEGEncodeStage(stream, mode, 0, static_cast<uint32_t>(m_option.chroma_filter));
}

int32_t RstPushWriteJPEG::start_stage(VantleStage* stage) {
    if (m_stageHeader.record() == nullptr) {
        return NOT_ENOUGH_MEMORY; // reported when the record was made
    }
    return rstJPEGEncodeStart(stage, m_stageHeader.record());
}
