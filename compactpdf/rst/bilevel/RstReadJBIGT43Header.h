#pragma once

#include "compactpdf/rst/bilevel/JBIGT43DecoderStage.h"
#include "compactpdf/rst/bilevel/RstJBIGT43Header.h"
#include "compactpdf/rst/framework/InputStorage.h"

/// The private header a colour JBIG (ITU-T T.43) stream gives when its header is read: the image's
/// attributes (with the palette as colour map) and the decoder stage for the reader to take.
class RstReadJBIGT43Header : public RstJBIGT43Header {
public:
    /// Reads the stream's header at the storage's position. status is 1 when it was read, else the
    /// reason no decoder could be made of it: the stream's own failure (-3 damaged, -11 cut short, -2 an
    /// unusable size), -1 only when memory ran out.
    explicit RstReadJBIGT43Header(InputStorage* storage);
    ~RstReadJBIGT43Header() override;

    RstReadJBIGT43Header(const RstReadJBIGT43Header&) = delete;
    RstReadJBIGT43Header& operator=(const RstReadJBIGT43Header&) = delete;

    /// Hands the stage over to the caller.
    JBIGT43DecoderStage* take_stage() {
        JBIGT43DecoderStage* s = stage;
        stage = nullptr;
        return s;
    }

    JBIGT43DecoderStage* stage = nullptr;
};
