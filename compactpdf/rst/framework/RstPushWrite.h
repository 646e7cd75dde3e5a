#pragma once

#include "compactpdf/rst/framework/BitReverseOutput.h"
#include "compactpdf/rst/framework/OutputStorage.h"
#include "compactpdf/rst/framework/OutputStorageBuffer.h"
#include "compactpdf/rst/framework/RstHeader.h"

#include <cstdint>
#include <memory>

/// A writer that is handed one line at a time and emits coded bytes into an output storage (not owned).
/// Not a pipeline node: its factory makes and initiates it (rst_create_end_push_write), the owner feeds it
/// with write(line) and finishes it with end(), which deletes it. initiate() builds the same output chain
/// as the pull writers: a buffer unless the storage is memory or buffers itself, then a bit-order reversal
/// when bit_reverse is exactly 1.
class RstPushWrite {
public:
    RstPushWrite(const RstPushWrite&) = delete;
    RstPushWrite& operator=(const RstPushWrite&) = delete;

    /// Takes one line of header().width pixels; answers 0 to refuse it, non-zero when taken.
    virtual int write(const uint8_t* line) = 0;

    /// The header of the lines pushed in.
    virtual void header(RstHeader& out) { out = m_header; }

    /// Finishes the writer and deletes it. Subclasses emit their last bytes first. The owned buffer is
    /// written out here; when its bytes do not all reach the storage (a full disk), -11 is reported under
    /// "RstPushWrite::end() - can't write data." (as a teardown report: recorded, never raised).
    virtual void end() noexcept;

    virtual ~RstPushWrite();

    /// Runs initiate() once; answers what it answered the first time.
    bool initiate_once();

    /// Builds the output chain; reports -1 under "RstPushWrite::initiate()" and answers false when a part of
    /// it cannot be had.
    virtual bool initiate();

    /// The storage actually written (the top of the chain after initiate()).
    OutputStorage* output() const { return m_output; }
    bool owns_buffer() const { return m_buffer != nullptr; }

protected:
    RstPushWrite(OutputStorage* storage, const RstHeader& header, int bitReverse, int32_t bufferSize);

    /// Writes what the owned buffer holds to the storage; false when that fell short.
    bool flush_output();

    RstHeader m_header;

private:
    OutputStorage* m_storage;
    int m_bitReverse;
    int32_t m_bufferSize;
    std::unique_ptr<BitReverseOutput<>> m_reverser;
    std::unique_ptr<OutputStorageBuffer<>> m_buffer;
    OutputStorage* m_output;
    bool m_initiated = false;
    bool m_initiateResult = false;
};
