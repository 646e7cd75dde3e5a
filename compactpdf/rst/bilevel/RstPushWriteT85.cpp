/*
 * Builds a push writer that turns raw 1-bit lines into a bilevel JBIG stream. The factory checks
 * storage and header before it allocates the writer, then hands the new object to the shared
 * creation helper. The base class reaches the coder through the overrides: create_stage makes the
 * encoder over the output stream, and start_stage passes it the image header kept since
 * construction.
 */
#include "compactpdf/rst/bilevel/RstPushWriteT85.h"

#include "compactpdf/rst/bilevel/JBIGT85EncoderStage.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <memory>
#include <new>

RstPushWriteT85* RstPushWriteT85::create(OutputStorage* storage, const RstHeader& header,
                                         const RstEncodeJBIGT85Option* option, bool reverseBits) {
    static const char* const kText = "RstPushWriteT85:create()";
    int32_t check = 1;
    if (storage == nullptr || storage->bad()) {
        check = INVALID_PARAM;
    } else if (header.bits_per_sample * header.samples_per_pixel != 1 ||
               header.coding != RstHeader::CODING_RAW || header.width < 1 || header.width > 32768 ||
               header.height < 1) {
        // The header's XD is at most 32768 and YD at least 1 (ITU-T T.85 profile of T.82).
        check = INVALID_DATA;
    }
    if (check != 1) {
        RstEnvironment::instance()->report(nullptr, check, kText);
        return nullptr;
    }
    // The fallback lives only in this call; the writer keeps its own copy in m_option, so neither
    // it nor the caller's option has to outlive create.
    const RstEncodeJBIGT85Option defaults(128, 0, 0);
    std::unique_ptr<RstPushWriteT85> writer(new (std::nothrow) RstPushWriteT85(
        storage, header, option != nullptr ? *option : defaults, reverseBits));
    return rst_create_end_push_write(writer);
}

RstPushWriteT85::RstPushWriteT85(OutputStorage* storage, const RstHeader& header,
                                 const RstEncodeJBIGT85Option& option, bool reverseBits)
    : RstPushWriteVantle(storage, header, reverseBits ? 1 : 0), m_option(option), m_stageHeader(header, 0) {}

void RstPushWriteT85::header(RstHeader& out) {
    RstPushWriteVantle::header(out);
    out.coding = RstHeader::CODING_JBIG;
}

VantleStage* RstPushWriteT85::create_stage() {
    RillowStream* stream = output_stream();
    if (stream == nullptr) {
        // A missing stream is answered with a stage that carries the status, not with null.
        return rstCreateStatusStage(NOT_ENOUGH_MEMORY);
    }
    return rstCreateJBIGT85Encoder(stream, 0, m_option.l0, m_option.mx, m_option.options);
}

int32_t RstPushWriteT85::start_stage(VantleStage* stage) {
    return stage->callback1(stage, m_stageHeader.stage_header());
}
