#pragma once

#include "compactpdf/rst/bilevel/RstEncodeJBIGT85Option.h"
#include "compactpdf/rst/framework/OutputStorage.h"
#include "compactpdf/rst/framework/RstPushWriteVantle.h"
#include "compactpdf/rst/framework/RstWriteVantleHeader.h"
#include "compactpdf/rst/framework/VantleStage.h"

/// A push writer whose 1-bit lines (1 = black) are coded as a bilevel JBIG (ITU-T T.85) stream: the
/// 20-byte header at initiation, then the stripes as lines come.
class RstPushWriteT85 : public RstPushWriteVantle {
public:
    /// The writer over storage (not owned), initiated; null after a report under
    /// "RstPushWriteT85:create()": -2 for a null or bad storage, -3 for a header that is not one 1-bit
    /// sample per pixel of raw lines, or whose size the coder cannot take. Without option: stripes of 128
    /// lines, MX 0, no options. reverseBits writes the bytes least significant bit first.
    static RstPushWriteT85* create(OutputStorage* storage, const RstHeader& header,
                                   const RstEncodeJBIGT85Option* option, bool reverseBits);

    /// The header of the coded stream (coding 6).
    void header(RstHeader& out) override;

    const RstEncodeJBIGT85Option& option() const { return m_option; }

protected:
    VantleStage* create_stage() override;
    int32_t start_stage(VantleStage* stage) override;

private:
    RstPushWriteT85(OutputStorage* storage, const RstHeader& header, const RstEncodeJBIGT85Option& option,
                    bool reverseBits);

    RstEncodeJBIGT85Option m_option;
    RstWriteVantleHeader m_stageHeader;
};
