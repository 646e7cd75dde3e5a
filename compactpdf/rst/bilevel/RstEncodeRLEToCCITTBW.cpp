/*
 * Codes run lines into CCITT bytes, one line per call. init has to run first, since it allocates
 * the run buffer and sets the capacity that bounds each write. encode_line then fetches and
 * normalises a line, passes it to the subclass's code_line, and keeps leftover bits in
 * pending_byte and pending_bits for the next call. The last line gets put_end within the same
 * call.
 */
#include "compactpdf/rst/bilevel/RstEncodeRLEToCCITTBW.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <algorithm>
#include <new>

RstEncodeRLEToCCITTBW::RstEncodeRLEToCCITTBW(int32_t lineWidth, int32_t lineCount)
    : width(lineWidth < 0 ? 0 : lineWidth), height(lineCount < 0 ? 0 : lineCount),
      m_runBufferBytes(RstRLELine::max_line_size(width)) {}

RstEncodeRLEToCCITTBW::~RstEncodeRLEToCCITTBW() {
    delete[] runs;
}

RstRLERun* RstEncodeRLEToCCITTBW::allocate_runs(int32_t bytes) {
    // The extra entry makes up for the division rounding down: with 8-byte runs, 20 bytes give 3
    // entries.
    RstRLERun* buffer = new (std::nothrow) RstRLERun[static_cast<size_t>(bytes) / sizeof(RstRLERun) + 1];
    if (buffer != nullptr) {
        buffer[0] = RstRLERun{-1, -1};
    }
    return buffer;
}

void RstEncodeRLEToCCITTBW::set_run_buffer_bytes(int32_t bytes) {
    m_runBufferBytes = std::max(m_runBufferBytes, bytes);
}

bool RstEncodeRLEToCCITTBW::init() {
    delete[] runs;
    runs = allocate_runs(m_runBufferBytes);
    if (runs == nullptr) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "RstEncodeRLEToCCITTBW::init()");
        return false;
    }
    capacity = line_capacity();
    return true;
}

int32_t RstEncodeRLEToCCITTBW::skip_lines(int32_t n) {
    const int32_t counted = std::clamp(n, 0, height - lines_coded);
    lines_coded += counted;
    return counted;
}

void RstEncodeRLEToCCITTBW::reset_lines() {
    lines_coded = 0;
    pending_byte = 0;
    pending_bits = 0;
    m_failed = false;
}

int32_t RstEncodeRLEToCCITTBW::fail(int32_t status, const char* text) {
    m_failed = true;
    // With every line counted, encode_line answers 0 until reset_lines clears the count.
    lines_coded = height;
    RstEnvironment::instance()->report(this, status, text);
    return 0;
}

int32_t RstEncodeRLEToCCITTBW::fetch_line(const char* text) {
    const int32_t bytes = read_runs(runs);
    if (bytes < 8 || bytes > m_runBufferBytes) {
        fail(IO_ERROR, text);
        return -1;
    }
    // Check the list and merge runs that touch, in place: the coders rely on maximal runs, strictly
    // ascending inside the line.
    const int32_t listed = bytes / 8 - 1;
    int32_t count = 0;
    // Starting at -2 keeps a first run at 0 from passing as one that touches a predecessor; with
    // -1 the merge below would write to runs[-1].
    int32_t lastEnd = -2;
    for (int32_t i = 0; i < listed && runs[i].start >= 0; ++i) {
        const RstRLERun run = runs[i];
        if (run.end < run.start || run.end >= width || run.start <= lastEnd) {
            fail(INVALID_DATA, text);
            return -1;
        }
        // Runs 0 to 3 and 4 to 9 become one run 0 to 9. count never passes i, so storing in place
        // cannot overwrite an unread entry.
        if (run.start == lastEnd + 1) {
            runs[count - 1].end = run.end;
        } else {
            runs[count++] = run;
        }
        lastEnd = run.end;
    }
    runs[count] = RstRLERun{-1, -1};
    return count;
}

int32_t RstEncodeRLEToCCITTBW::encode_line(uint8_t* dest) {
    if (lines_coded >= height) {
        return 0;
    }
    // Counted before the fetch, so the test after code_line already sees the last line as done and
    // closes the code in this call.
    ++lines_coded;
    const char* const text = encode_text();
    const int32_t count = fetch_line(text);
    if (count < 0) {
        return 0;
    }
    RstCCITTBitBuffer out(dest, capacity, pending_byte, pending_bits);
    bool ok = code_line(out, count);
    if (lines_coded >= height) {
        ok = put_end(out) && ok;
    } else {
        ok = out.flush_bytes() && ok;
        line_coded();
    }
    if (!ok) {
        return fail(RST_FALSE, text);
    }
    pending_byte = out.pending_byte();
    pending_bits = out.pending_bits();
    return out.written;
}

int32_t RstEncodeRLEToCCITTBW::finish(uint8_t* dest) {
    if (m_failed) {
        return 0;
    }
    lines_coded = height;
    RstCCITTBitBuffer out(dest, capacity, pending_byte, pending_bits);
    put_end(out);
    pending_byte = 0;
    pending_bits = 0;
    return out.written;
}
