#pragma once

#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/NestedInputStorage.h"
#include "compactpdf/rst/framework/RillowStream.h"
#include "compactpdf/rst/framework/RstReadVantle.h"

#include <cstdint>
#include <memory>

/// A stage reader over a window of an input storage (not owned): from the storage's position when the
/// reader is made to its end, offered to the stage (a file decoder) as a stream.
///
/// A file decoder goes on after a damaged line: once the stage answers a failure for a line, that line and
/// every later one are delivered without calling the stage again (the buffer keeps what it held), each
/// with the failure turned into a warning (-4, or -3, becomes REC_INVALID_CODE, 4) under
/// "RstReadVantle::read()". The page thus keeps its size and the lines decoded before the damage.
class RstReadRasterVantle : public RstReadVantle {
public:
    ~RstReadRasterVantle() override;

    /// init(): answers whether a working stage was made.
    bool initiate() override;
    /// Starts the lines again from the first: a stage that rewind_stage() starts again in place is kept
    /// (while it has not failed); otherwise init() again, which rewinds the window and makes a new stage,
    /// the header fetched before kept. A failure is reported as init() tells and leaves the reader without
    /// lines.
    void reset() override;
    /// 0 when no lines remain; otherwise line_bytes(), as the class comment tells.
    int read(uint8_t* line) override;
    /// The default skip of at most the lines that remain.
    int skip(int n) override;

protected:
    explicit RstReadRasterVantle(InputStorage* storage);

    /// The window's stream (at the window's start before the first stage reads it); null when it cannot be
    /// made.
    RillowStream* stream();
    /// Bytes in the window.
    int32_t window_size();

    /// Makes the stream over the window when there is none (-1 under "RstRead23::init()" when it cannot
    /// be had), rewinds it, frees the current stage and makes a new one through create_stage: none is -1,
    /// a status below 1 (or an info answer below 1) is reported, both under "RstReadRasterVantle::init()";
    /// a status above 1 (a warning of the stage, see stage_status()) is not.
    /// On success the lines remaining are the header's height and the last status is 1; on failure no
    /// lines remain. Answers whether a stage was made.
    bool init();

    /// Makes the current stage (made by create_stage, not failed) deliver its lines again from the first
    /// without a new stage, when it can do so at less cost than decoding its stream again; false, the stage
    /// untouched, when it cannot. The default cannot.
    virtual bool rewind_stage() { return false; }

private:
    std::unique_ptr<NestedInputStorage> m_window;
    RillowStream* m_stream = nullptr;
    /// Lines still to deliver.
    int32_t m_remaining = 0;
    /// The stage's last line answer; at or below 0 the stage is not called again.
    int32_t m_lastStatus = 1;
};
