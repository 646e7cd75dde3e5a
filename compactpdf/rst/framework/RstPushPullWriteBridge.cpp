/*
 * Lets a pull pipeline drive a push writer: write pulls lines from the source and pushes them on
 * until the output storage's position changes. The bridge owns the push writer and ends it in its
 * destructor, while the storage is only asked for its position.
 */
#include "compactpdf/rst/framework/RstPushPullWriteBridge.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstTeardownScope.h"

#include <new>

namespace {

// Ends a push writer that no bridge took.
struct PushWriterEnder {
    // end() deletes the writer, so it takes the place of delete here. unique_ptr does not call its
    // deleter for a null pointer, which covers a null pushWriter.
    void operator()(RstPushWrite* writer) const noexcept {
        RstTeardownScope scope;
        writer->end();
    }
};

} // namespace

RstPushPullWriteBridge::RstPushPullWriteBridge(RstRead* source, RstPushWrite* pushWriter,
                                               OutputStorage* storage)
    : RstWrite(source), m_source(source), m_lineBytes(source->line_bytes()), m_pushWriter(pushWriter),
      m_storage(storage) {}

RstPushPullWriteBridge::~RstPushPullWriteBridge() {
    RstTeardownScope scope;
    m_pushWriter->end();
}

RstPushPullWriteBridge* RstPushPullWriteBridge::create(RstRead* source, RstPushWrite* pushWriter,
                                                       OutputStorage* storage) {
    std::unique_ptr<RstPushWrite, PushWriterEnder> owned(pushWriter);
    RstCreateGuard guard(source);
    if (source == nullptr || pushWriter == nullptr || storage == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstPushPullWriteBridge::create()");
        return nullptr;
    }
    // The bridge takes the writer only once it exists: reading the source's line size may raise (a page
    // whose header the reader refuses), and the writer must then still be ended here.
    auto* bridge = new RstPushPullWriteBridge(source, owned.get(), storage);
    owned.release();
    return rst_create_end(bridge, guard);
}

void RstPushPullWriteBridge::header(RstHeader& out) {
    m_pushWriter->header(out);
}

bool RstPushPullWriteBridge::initiate() {
    if (m_lineBytes > 0) {
        m_lineBuffer.reset(new (std::nothrow) uint8_t[static_cast<size_t>(m_lineBytes)]());
    }
    // A line size of 0 or less leaves the buffer null and so ends in this same report.
    if (!m_lineBuffer) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstPushPullWriteBridge::initiate()");
        return false;
    }
    return true;
}

bool RstPushPullWriteBridge::write() {
    const int32_t before = m_storage->tell();
    int got = m_source->read(m_lineBuffer.get());
    // An encoder may take many lines before it emits a byte, so one step can consume several. The
    // position is checked before the next line is pulled, so no line is read and then dropped. A
    // short read or a refused line also ends the step.
    while (got == m_lineBytes) {
        if (m_pushWriter->write(m_lineBuffer.get()) == 0 || m_storage->tell() != before) {
            break;
        }
        got = m_source->read(m_lineBuffer.get());
    }
    // Bytes can have come out even when the loop ended on a refusal, so the answer rests on the
    // position alone: from 1000 to 1300 gives 300 and true, no change gives false.
    m_lastWritten = m_storage->tell() - before;
    return m_lastWritten != 0;
}
