#pragma once

#include "compactpdf/rst/bilevel/JBIGT43EncoderStage.h"
#include "compactpdf/rst/bilevel/RstEncodeJBIGT43Option.h"
#include "compactpdf/rst/framework/OutputStorage.h"
#include "compactpdf/rst/framework/RstPushWriteVantle.h"
#include "compactpdf/rst/framework/RstWriteVantleHeader.h"

/// A push writer whose pixel lines are coded as a colour JBIG (ITU-T T.43) stream.
class RstPushWriteT43 : public RstPushWriteVantle {
public:
    /// The writer over storage (not owned), initiated; null after a report under
    /// "RstPushWriteT43::create()": -2 for a null or bad storage; -3 for coded lines, or an image other
    /// than RGB of 3 x 1 bit, CMYK of 3 or 4 x 1 bit (3 is written as CMY), ITU Lab of 8 bits with a colour
    /// map or 3 x 8 bits, gray or L* of 8 bits. Without option: stripes of 128, 200 dpi, planes
    /// interleaved stripe by stripe.
    static RstPushWriteT43* create(OutputStorage* storage, const RstHeader& header,
                                   const RstEncodeJBIGT43Option* option, bool reverseBits);

    /// The header of the coded stream (coding 7).
    void header(RstHeader& out) override;

protected:
    VantleStage* create_stage() override;
    int32_t start_stage(VantleStage* stage) override;

private:
    RstPushWriteT43(OutputStorage* storage, const RstHeader& header, const RstEncodeJBIGT43Option& option,
                    bool reverseBits);

    RstEncodeJBIGT43Option m_option;
    RstWriteVantleHeader m_stageHeader;
};
