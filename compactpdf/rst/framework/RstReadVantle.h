#pragma once

#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/framework/VantleStage.h"

#include <cstdint>

/// A reader over a pull stage (a callback-struct decoder): the header comes from the stage's info
/// callback, each line from its read-line callback. The stage is made at initiate through create_stage and
/// freed with the reader. A reset makes the stage anew.
class RstReadVantle : public RstRead {
public:
    ~RstReadVantle() override;

    void header(RstHeader& out) override { out = m_header; }
    /// One line from the stage; 0 past the last line or when the stage fails (reported under
    /// "RstReadVantle::read()").
    int read(uint8_t* line) override;
    void reset() override;
    int line_bytes() override { return m_header.raw_line_bytes(); }

    /// Makes the stage and takes its header. A null stage reports -1, a stage status other than 1 is
    /// reported (and fails below 1) under "RstReadVantle::initiate()".
    bool initiate() override;

    /// The stage's status once made (its header-parsing result), 0 before.
    int32_t stage_status() const { return m_stage == nullptr ? 0 : m_stage->status; }

protected:
    RstReadVantle() = default;

    /// Makes the stage; null when it cannot be had.
    virtual VantleStage* create_stage() = 0;
    /// Called before a new stage is made on reset, to put the input back where the first stage found it.
    virtual bool rewind_input() { return false; }

    /// The image header of the stage's info; subclasses may adjust the colour type.
    virtual void fill_header(const VantleImageInfo& info, RstHeader& out);

private:
    void free_stage() noexcept;

    VantleStage* m_stage = nullptr;
    RstHeader m_header;
    int32_t m_delivered = 0;
    bool m_failed = false;
};
