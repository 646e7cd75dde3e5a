#pragma once

#include "compactpdf/rst/bilevel/JBIGT85DecoderStage.h"
#include "compactpdf/rst/bilevel/RstJBIGT85Header.h"
#include "compactpdf/rst/framework/InputStorage.h"

/// The private header a bilevel JBIG (ITU-T T.85) stream gives when its header is read: the image's
/// attributes and the decoder stage, positioned before the first line, for the reader to take.
class RstReadJBIGT85Header : public RstJBIGT85Header {
public:
    /// Reads the stream's header at the storage's position. status is 1 when it was read, else the
    /// reason no decoder could be made of it: the stream's own failure (-3 damaged, -11 cut short, -2 an
    /// unusable size), -1 only when memory ran out.
    explicit RstReadJBIGT85Header(InputStorage* storage);
    /// Frees the stage unless a reader has taken it.
    ~RstReadJBIGT85Header() override;

    RstReadJBIGT85Header(const RstReadJBIGT85Header&) = delete;
    RstReadJBIGT85Header& operator=(const RstReadJBIGT85Header&) = delete;

    /// Hands the stage over to the caller.
    JBIGT85DecoderStage* take_stage() {
        JBIGT85DecoderStage* s = stage;
        stage = nullptr;
        return s;
    }

    JBIGT85DecoderStage* stage = nullptr;
};
