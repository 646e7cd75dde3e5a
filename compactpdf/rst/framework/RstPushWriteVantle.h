#pragma once

#include "compactpdf/rst/framework/RillowStream.h"
#include "compactpdf/rst/framework/RstPushWrite.h"
#include "compactpdf/rst/framework/VantleStage.h"

#include <cstdint>

/// The push writer that drives an encoder stage (a callback-struct push stage). initiate() builds the
/// output chain, makes the stage (create_stage) and starts it (start_stage); every line pushed goes to the
/// stage's write-line callback; end() frees the stage, which finishes the stream, and deletes the writer.
class RstPushWriteVantle : public RstPushWrite {
public:
    /// Answers 0 once header().height lines were taken or when the stage refuses the line (a status other
    /// than 1 is reported under "RstPushWriteVantle::write()"), else the line bytes.
    int write(const uint8_t* line) override;

    /// Frees the stage, closes the output stream and deletes the writer.
    void end() noexcept override;

    ~RstPushWriteVantle() override;

    /// Output chain, then create_stage (null: -1 "RstPushWriteVantle::initiate()"; a stage status other than
    /// 1 is reported with that text and fails below 1), then start_stage (the same treatment).
    bool initiate() override;

    /// The output storage as a stream, made on first use; null when it cannot be made.
    RillowStream* output_stream();

    /// The stage, once made.
    VantleStage* stage() const { return m_stage; }

protected:
    /// fillOrder non-zero bit-reverses the bytes written.
    RstPushWriteVantle(OutputStorage* storage, const RstHeader& header, int fillOrder);

    /// Makes the stage (slot 6).
    virtual VantleStage* create_stage() = 0;
    /// Starts it with its stage header (slot 7); answers the stage's status.
    virtual int32_t start_stage(VantleStage* stage) = 0;

private:
    void free_stage() noexcept;

    VantleStage* m_stage = nullptr;
    RillowStream* m_stream = nullptr;
    int32_t m_lines = 0;
    int32_t m_lineBytes = 0;
};
