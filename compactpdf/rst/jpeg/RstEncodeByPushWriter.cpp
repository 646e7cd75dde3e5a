/*
 * Runs a push-style encoder behind a pull interface: coded bytes gather in one memory storage, and
 * read() drains it before feeding the writer more input lines. m_pending counts the bytes still to
 * hand out, and m_consumed is the offset of the next one. initiate() has to succeed first, since
 * it makes both the line buffer and the writer.
 */
#include "compactpdf/rst/jpeg/RstEncodeByPushWriter.h"

#include "compactpdf/rst/framework/MemoryInputStorage.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstTeardownScope.h"

#include <new>

RstEncodeByPushWriter::RstEncodeByPushWriter(RstRead* input) : RstProcess(input), m_coded(8192) {}

RstEncodeByPushWriter::~RstEncodeByPushWriter() {
    RstTeardownScope scope;
    // The writer works on m_coded, so it is ended while that member still exists.
    end_writer();
}

void RstEncodeByPushWriter::end_writer() noexcept {
    if (m_writer != nullptr) {
        RstPushWrite* writer = m_writer;
        m_writer = nullptr;
        writer->end();
    }
}

bool RstEncodeByPushWriter::initiate() {
    m_inputLineBytes = source()->line_bytes();
    m_line.reset(new (std::nothrow)
                     uint8_t[static_cast<size_t>(m_inputLineBytes > 0 ? m_inputLineBytes : 1)]);
    if (!m_line) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstEncodeByPushWriter::initialize()");
        return false;
    }
    m_writer = create_push_writer();
    if (m_writer == nullptr) {
        return false;
    }
    // Asked only once the writer exists, because a subclass may size its pieces by the headers
    // just written.
    m_outputLineSize = output_line_bytes();
    m_consumed = 0;
    m_pending = m_coded.tell();
    return true;
}

int RstEncodeByPushWriter::read(uint8_t* buffer) {
    if (m_writer == nullptr) {
        return 0;
    }
    // A writer may take several lines before it emits anything, so lines are fed until bytes
    // appear.
    while (m_pending == 0) {
        if (source()->read(m_line.get()) != m_inputLineBytes) {
            return 0;
        }
        if (m_writer->write(m_line.get()) != m_inputLineBytes) {
            return 0;
        }
        m_pending = m_coded.tell();
    }
    MemoryInputStorage in(m_coded.blocks());
    in.seek(m_consumed);
    // With 1000 bytes pending and pieces of 400, three reads give 400, 400 and 200; the last
    // empties and rewinds the storage.
    if (m_pending > m_outputLineSize) {
        const int n = in.read(buffer, m_outputLineSize);
        m_consumed += n;
        m_pending -= n;
        return n;
    }
    const int n = in.read(buffer, m_pending);
    m_consumed = 0;
    m_pending = 0;
    m_coded.rewind();
    return n;
}

int RstEncodeByPushWriter::skip(int) {
    RstEnvironment::instance()->report(this, INVALID_OPERATION, "RstEncodeByPushWriter::skip()");
    return 0;
}

void RstEncodeByPushWriter::reset() {
    source()->reset();
    // The old writer ends before the rewind, so whatever it still adds is dropped and the new
    // headers start at offset 0.
    end_writer();
    m_coded.rewind();
    m_writer = create_push_writer();
    m_consumed = 0;
    m_pending = m_coded.tell();
}
