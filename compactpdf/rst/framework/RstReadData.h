#pragma once

#include "compactpdf/rst/framework/BitReverseInput.h"
#include "compactpdf/rst/framework/InputStorageBuffer.h"
#include "compactpdf/rst/framework/NestedInputStorage.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstRead.h"

#include <cstdint>
#include <memory>

/// The base of the readers that turn the bytes of an input storage into lines (a first node: it has no
/// source node). It confines reading to a window of the caller's storage (from the storage's position at
/// construction, for a given length or to the storage's end) and, in initiate(), puts an input buffer and
/// a bit-order reversal in front of it. The caller's storage is not owned and must outlive the reader.
class RstReadData : public RstRead {
public:
    /// The header given at construction.
    void header(RstHeader& out) override { out = m_header; }

    /// Builds the input chain: buffer (or the storage's own buffer when it is Bufferable), window when it
    /// differs from the storage, reversal. Reports -1 under "RstReadData::initiate()" and answers false when
    /// a part of the chain cannot be had.
    bool initiate() override;

    /// The storage actually read: the caller's storage before initiate(), the top of the chain after it.
    InputStorage* input() const { return m_input; }

    /// Whether initiate() made an input buffer of its own (false when the storage buffers itself).
    bool owns_buffer() const { return m_buffer != nullptr; }

    /// Drops the buffer and the reversal (the buffer puts the storage back at the position read), so that
    /// the storage may be deleted before the reader; the reader reads nothing afterwards.
    void release_input() noexcept;

protected:
    /// A window of length bytes from the storage's position.
    RstReadData(InputStorage* storage, const RstHeader& header, int32_t length, bool bitReverse,
                int32_t bufferSize);
    /// A window from the storage's position to its end.
    RstReadData(InputStorage* storage, const RstHeader& header, bool bitReverse, int32_t bufferSize);
    ~RstReadData() override;

    RstHeader m_header;

private:
    bool m_bitReverse;
    int32_t m_bufferSize;
    InputStorage* m_storage;
    NestedInputStorage m_window;
    std::unique_ptr<InputStorageBuffer<>> m_buffer;
    std::unique_ptr<BitReverseInput<>> m_reverser;
    InputStorage* m_input;
};
