#pragma once

#include "compactpdf/rst/framework/RstHeaderVantle.h"
#include "compactpdf/rst/framework/RstInstanceVantle.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/framework/VantleStage.h"

#include <cstdint>
#include <vector>

/// A reader over a pull stage (a callback-struct decoder or transform). The header comes from the stage's
/// info, fetched once (converted by RstHeaderVantle unless a subclass adjusts it in fill_header); each line
/// from its read. The stage is made at initiate through create_stage and freed, through its free, with the
/// reader. Its own RstInstanceVantle record serves the reader's source node (its first source, if any) to
/// the stage as the stage's source.
class RstReadVantle : public RstInstanceVantle, public RstRead {
public:
    ~RstReadVantle() override;

    /// The stage's image, fetched once.
    void header(RstHeader& out) override;
    /// 0 once the header's height of lines was delivered (the stage is not called then); otherwise the
    /// stage's read. A result other than 1 is reported under "RstReadVantle::read()" (a warning above 1);
    /// answers line_bytes() when the result is above 0, else 0.
    int read(uint8_t* line) override;
    /// A plain stage cannot start again: reports -5 under "RstReadVantle::reset()". Readers that can
    /// (over a file, over a source node) override it.
    void reset() override;
    /// (width x bits per sample x samples per pixel + 7) / 8 of the header.
    int line_bytes() override;

    /// Makes the stage and fetches its header. A null stage reports -1; a stage status other than 1 is
    /// reported (and fails below 1), as is an info answer below 1, under "RstReadVantle::initiate()".
    bool initiate() override;

    /// The stage's status once made (its header-parsing result), 0 before.
    int32_t stage_status() const { return m_stage == nullptr ? 0 : m_stage->status; }

protected:
    /// A reader whose stage has no source node.
    RstReadVantle() = default;
    /// A reader that serves source (linked as its input) to its stage.
    explicit RstReadVantle(RstRoot* source);

    /// Makes the stage; null when it cannot be had. The reader's own record (this, as a VantleStage) is
    /// the source stage of a transform.
    virtual VantleStage* create_stage() = 0;

    /// The image header of the stage's info; the default is the RstHeaderVantle conversion.
    virtual void fill_header(const VantleImageInfo& info, RstHeader& out);

    /// Frees the current stage (through its free) and makes a new one as initiate does; the header already
    /// fetched is kept. False (after the report) when no working stage comes.
    bool renew_stage();

    /// Frees the current stage, if any, through its free.
    void free_stage() noexcept;

    /// The current stage (owned by this reader), null when there is none.
    VantleStage* stage() const { return m_stage; }
    /// Takes stage as the current one (a stage held before must have been freed); its lines count from 0.
    void adopt_stage(VantleStage* stage) noexcept;

    /// The header fetched from the stage when not fetched yet; false when there is no stage or its info
    /// answers below 1 (then *infoStatus, when given, holds that answer).
    bool fetch_header(int32_t* infoStatus = nullptr);
    /// The header as fetched (empty before).
    const RstHeader& fetched_header() const { return m_header; }

private:
    friend class RstInstanceVantle;

    int32_t serve_info(VantleImageInfo* info);
    int32_t serve_read(uint8_t* line);
    void serve_free() noexcept;

    VantleStage* m_stage = nullptr;
    bool m_headerFetched = false;
    int32_t m_delivered = 0;
    RstHeader m_header;
    /// The source node's header as served to the stage (its planar map must outlive the info call).
    RstHeaderVantle m_sourceHeader;
    /// A source line when the source's line_bytes exceed the raw line the stage asks for.
    std::vector<uint8_t> m_sourceLine;
};
