/*
 * Copies lines from a reader to an output storage, one per write() call. create() vets the
 * arguments, initiate() prepares the line buffer and the line count, and write() is then called
 * until it answers false. Bottom-up output starts at the last line's place and steps back two
 * lines after a write, so initiate() must have run first to set the start and m_seekStep. Running
 * out of lines, by count or by an empty read, leads to finish_output().
 */
#include "compactpdf/rst/framework/RstWriteRaw.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstReadCode.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <algorithm>

namespace {

constexpr uint32_t kWriteRawBufferBytes = 8192;

} // namespace

int32_t RstWriteRaw::buffer_size_for(uint32_t lineBytes, bool bottomUp) {
    if (lineBytes == 0 || lineBytes > static_cast<uint32_t>(INT32_MAX)) {
        return 0;
    }
    // Integer division keeps whole lines: 3000 bytes give 2 lines, so 6000, while 10000 give 0,
    // which means no buffer. Bottom-up, 10000 stays 10000.
    return static_cast<int32_t>(bottomUp ? lineBytes : lineBytes * (kWriteRawBufferBytes / lineBytes));
}

RstWriteRaw::RstWriteRaw(RstRead* source, OutputStorage* storage, uint32_t lineBytes, bool bottomUp,
                         bool bitReverse)
    : RstWriteData(source, storage, bitReverse, buffer_size_for(lineBytes, bottomUp)), m_source(source),
      m_lineBytes(lineBytes), m_bottomUp(bottomUp) {}

bool RstWriteRaw::check(RstRead* source, OutputStorage* storage, uint32_t lineBytes, const char* text) {
    RstEnvironment* env = RstEnvironment::instance();
    if (source == nullptr) {
        env->report(nullptr, INVALID_PARAM, text);
        return false;
    }
    if (RstReadCode::is_code_reader(source)) {
        // Coded chunks are not lines.
        env->report(nullptr, INVALID_OPERATION, text);
        return false;
    }
    if (storage == nullptr || storage->bad() || lineBytes == 0 ||
        lineBytes > static_cast<uint32_t>(INT32_MAX)) {
        env->report(nullptr, INVALID_PARAM, text);
        return false;
    }
    if (RstHeader(source).coding != RstHeader::CODING_RAW) {
        env->report(nullptr, INVALID_DATA, text);
        return false;
    }
    return true;
}

RstWriteRaw* RstWriteRaw::create(RstRead* source, OutputStorage* storage, uint32_t lineBytes, bool bottomUp,
                                 bool bitReverse) {
    RstCreateGuard guard(source);
    if (!check(source, storage, lineBytes, "RstWriteRaw::create()")) {
        return nullptr;
    }
    return rst_create_end(new RstWriteRaw(source, storage, lineBytes, bottomUp, bitReverse), guard);
}

bool RstWriteRaw::initiate() {
    if (!RstWriteData::initiate()) {
        return false;
    }
    // read() may fill a full source line even when fewer bytes are written, so the larger of the
    // two lengths is needed.
    if (!allocate_line_buffer(std::max<int64_t>(m_lineBytes, m_source->line_bytes()))) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstWriteRaw::initiate()");
        return false;
    }
    m_remaining = std::max(RstHeader(m_source).height, 0);
    if (m_bottomUp && m_remaining > 0) {
        const int64_t lastLine = int64_t{m_lineBytes} * (m_remaining - 1);
        // Both distances must fit the int32_t that skip() and move() take.
        if (int64_t{m_lineBytes} * 2 > INT32_MAX || lastLine > INT32_MAX) {
            // No storage reaches that far.
            RstEnvironment::instance()->report(this, INVALID_PARAM, "RstWriteRaw::initiate()");
            return false;
        }
        // Writing a line moves forward one, so reaching the line above takes two back. With
        // 100-byte lines and a height of 5, output starts 400 bytes in, ends the first line at 500
        // and steps back 200 to 300.
        m_seekStep = -2 * static_cast<int32_t>(m_lineBytes);
        if (output()->skip(static_cast<int32_t>(lastLine)) != lastLine) {
            m_status = SEEK_ERROR;
            RstEnvironment::instance()->report(this, SEEK_ERROR, "RstWriteRaw::initiate()");
            return false;
        }
    }
    return true;
}

bool RstWriteRaw::write() {
    if (!m_lineBuffer) {
        return false; // the writer's link has ended
    }
    if (m_remaining == 0) {
        finish_output(); // the last bytes reach the storage, or the failure is raised now
        return false;
    }
    --m_remaining;
    if (m_source->read(m_lineBuffer.get()) == 0) {
        finish_output();
        return false;
    }
    const auto lineBytes = static_cast<int32_t>(m_lineBytes);
    if (output()->write(m_lineBuffer.get(), lineBytes) != lineBytes) {
        m_status = IO_ERROR;
        RstEnvironment::instance()->report(this, IO_ERROR, "RstWriteRaw::write() - can't write.");
        return false;
    }
    // After the last line no step is taken; it would land before the image's start.
    if (m_remaining > 0 && m_seekStep != 0) {
        // Back to the start of the line above the one just written.
        const int32_t moved = output()->move(m_seekStep);
        bool placed = moved == m_seekStep;
        // The move went back too far, say 256 for a step of -200; skipping 56 forward corrects it.
        // A move that falls short is an error.
        if (moved < m_seekStep) {
            placed = output()->skip(m_seekStep - moved) == m_seekStep - moved;
        }
        if (!placed) {
            m_status = SEEK_ERROR;
            RstEnvironment::instance()->report(this, SEEK_ERROR, "RstWriteRaw::write() - can't seek.");
            return false;
        }
    }
    return true;
}
