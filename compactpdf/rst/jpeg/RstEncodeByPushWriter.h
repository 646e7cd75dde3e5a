#pragma once

#include "compactpdf/rst/framework/MemoryOutputStorage.h"
#include "compactpdf/rst/framework/RstProcess.h"
#include "compactpdf/rst/framework/RstPushWrite.h"

#include <memory>

/// Turns a push writer into a pull node: each read pushes input lines into the writer until it has emitted
/// bytes, and hands those bytes out in pieces of at most output_line_bytes(). The coded bytes collect in a
/// memory storage that is rewound after each batch.
class RstEncodeByPushWriter : public RstProcess {
public:
    ~RstEncodeByPushWriter() override;

    /// Allocates the line buffer (-1 "RstEncodeByPushWriter::initialize()") and makes the writer.
    bool initiate() override;
    /// The next piece of coded bytes; 0 at the end of the data or on failure.
    int read(uint8_t* buffer) override;
    /// Not possible on a coded stream: reports -5 "RstEncodeByPushWriter::skip()" and answers 0.
    int skip(int n) override;
    /// Back to the first byte: the input is reset and a new writer writes the stream headers again.
    void reset() override;
    int line_bytes() override { return m_outputLineSize; }

protected:
    explicit RstEncodeByPushWriter(RstRead* input);

    /// Makes the push writer over coded_data(); null after a report.
    virtual RstPushWrite* create_push_writer() = 0;
    /// The largest piece one read hands out.
    virtual int output_line_bytes() = 0;

    MemoryOutputStorage& coded_data() { return m_coded; }

private:
    void end_writer() noexcept;

    MemoryOutputStorage m_coded;
    std::unique_ptr<uint8_t[]> m_line;
    int m_inputLineBytes = 0;
    int m_consumed = 0;
    int m_pending = 0;
    int m_outputLineSize = 0;
    RstPushWrite* m_writer = nullptr;
};
