#pragma once

#include "compactpdf/rst/framework/BitReverseOutput.h"
#include "compactpdf/rst/framework/OutputStorage.h"
#include "compactpdf/rst/framework/OutputStorageBuffer.h"
#include "compactpdf/rst/framework/RstWrite.h"

#include <cstdint>
#include <memory>

/// The base of the pull writers that store what their one source delivers into an output storage (not
/// owned, never closed or deleted). initiate() builds the output chain: a buffer of buffer_size bytes in
/// front of the storage unless the storage is memory or buffers itself, and a bit-order reversal in front
/// of that when asked. When the data is complete, write() flushes the buffer and checks that every byte
/// handed to it reached the storage, while a failure can still be raised: a shortfall sets and reports
/// -11 "RstWriteData::write() - can't write data." and write() answers false. The release flushes what a
/// writer that was not pulled to its end still holds (a shortfall there is a teardown report of -11
/// "RstWriteData::end() - can't write data.": recorded, never raised).
class RstWriteData : public RstWrite {
public:
    /// Builds the chain; reports -1 under "RstWriteData::initiate()" and answers false when a part of it
    /// cannot be had.
    bool initiate() override;

    /// Frees the line buffer, drops the reversal, flushes and checks the owned buffer, then ends as any
    /// node does.
    void end(RstRoot* by) noexcept override;

    /// The storage actually written (the top of the chain after initiate()).
    OutputStorage* output() const { return m_output; }
    /// Whether initiate() made an output buffer of its own.
    bool owns_buffer() const { return m_buffer != nullptr; }
    int32_t buffer_size() const { return m_bufferSize; }

protected:
    RstWriteData(RstRoot* source, OutputStorage* storage, bool bitReverse, int32_t bufferSize);
    ~RstWriteData() override;

    /// Allocates the line buffer of n bytes; false when it cannot be had.
    bool allocate_line_buffer(int64_t n);
    /// At the end of the data: flushes the owned buffer and checks that every byte handed to the chain,
    /// at any write, reached the storage; false after setting and reporting -11 (also when the status
    /// was already a failure, which is not reported again).
    bool finish_output();
    /// Closes the chain: reversal dropped, owned buffer flushed (checked) and dropped.
    void close_chain() noexcept;

    std::unique_ptr<uint8_t[]> m_lineBuffer;
    OutputStorage* m_storage;

private:
    /// Flushes the owned buffer: true when every byte handed to it is in the storage (or there is none).
    bool whole_in_storage();

    bool m_bitReverse;
    int32_t m_bufferSize;
    std::unique_ptr<OutputStorageBuffer<>> m_buffer;
    std::unique_ptr<BitReverseOutput<>> m_reverser;
    OutputStorage* m_output;
};
