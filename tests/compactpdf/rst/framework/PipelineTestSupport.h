#pragma once

// Helpers of the pipeline tests: a report log, a scripted line source that counts what is asked of it,
// and an output storage that records the size of every write reaching it.

#include "compactpdf/rst/framework/MemoryOutputStorage.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstMessager.h"
#include "compactpdf/rst/framework/RstObserver.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstThrowObserver.h"
#include "compactpdf/rst/framework/StreamDecorator.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace pipelinetest {

struct Report {
    int32_t status;
    std::string text;
};

// While alive, every report is logged (also those made during teardown, which are not raised) and failed
// statuses are raised as RstStatus, as under the library.
class ReportLog {
public:
    ReportLog() {
        entries().clear();
        RstEnvironment::instance()->set_messager(new Recording);
        RstEnvironment::instance()->set_observer(RstThrowObserver::create());
        RstEnvironment::instance()->exchange_status(1);
    }
    ~ReportLog() {
        RstEnvironment::instance()->set_messager(new RstMessager);
        RstEnvironment::instance()->set_observer(new RstObserver);
    }
    ReportLog(const ReportLog&) = delete;
    ReportLog& operator=(const ReportLog&) = delete;

    const std::vector<Report>& all() const { return entries(); }
    bool has(int32_t status, const std::string& text) const {
        return std::any_of(entries().begin(), entries().end(),
                           [&](const Report& r) { return r.status == status && r.text == text; });
    }
    void clear() { entries().clear(); }

private:
    class Recording : public RstMessager {
    public:
        void report(const void*, int32_t& status, const std::string& message) override {
            entries().push_back(Report{status, message});
        }
    };
    static std::vector<Report>& entries() {
        static std::vector<Report> list;
        return list;
    }
};

// Runs f and answers the status it raised, or 1 when it raised none.
template <class F> int32_t raised_status(F&& f) {
    try {
        f();
    } catch (const RstStatus& status) {
        return status.status();
    }
    return 1;
}

// What a ScriptedSource was asked.
struct SourceCounts {
    int reads = 0;        // read calls that delivered a line
    int resets = 0;       // reset calls
    int skipCalls = 0;    // skip calls with n > 0
    int linesSkipped = 0; // lines those skips passed over
    bool destroyed = false;
};

// A source of `height` lines of `lineBytes` bytes (line i, byte j holds (i * 7 + j) & 0xff), counting the
// reads, resets and skips asked of it. The last line may be made shorter; the header may claim a coding.
class ScriptedSource : public RstRead {
public:
    ScriptedSource(SourceCounts& counts, int height, int lineBytes, int32_t coding = RstHeader::CODING_RAW)
        : m_counts(counts), m_height(height), m_lineBytes(lineBytes), m_coding(coding) {}
    ~ScriptedSource() override { m_counts.destroyed = true; }

    static uint8_t byte_at(int line, int index) { return static_cast<uint8_t>((line * 7 + index) & 0xff); }

    void header(RstHeader& out) override {
        out = RstHeader();
        out.width = m_lineBytes;
        out.height = m_height;
        out.bits_per_sample = 8;
        out.samples_per_pixel = 1;
        out.coding = m_coding;
    }
    int line_bytes() override { return m_lineBytes; }
    int read(uint8_t* line) override {
        if (m_next >= m_height) {
            return 0;
        }
        const int n = m_next == m_height - 1 ? m_lastLineBytes : m_lineBytes;
        for (int j = 0; j < n; ++j) {
            line[j] = byte_at(m_next, j);
        }
        ++m_next;
        ++m_counts.reads;
        return n;
    }
    int skip(int n) override {
        if (n <= 0) {
            return 0;
        }
        const int done = std::min({n, m_height - m_next, maxSkip});
        m_next += done;
        ++m_counts.skipCalls;
        m_counts.linesSkipped += done;
        return done;
    }
    void reset() override {
        m_next = 0;
        ++m_counts.resets;
    }
    void set_last_line_bytes(int n) { m_lastLineBytes = n; }
    // At most this many lines per skip call (a source that cannot move on freely).
    int maxSkip = 1 << 30;

private:
    SourceCounts& m_counts;
    int m_height;
    int m_lineBytes;
    int m_lastLineBytes = m_lineBytes;
    int32_t m_coding;
    int m_next = 0;
};

// The expected content of line i of a ScriptedSource.
inline std::vector<uint8_t> scripted_line(int line, int lineBytes) {
    std::vector<uint8_t> bytes(static_cast<size_t>(lineBytes));
    for (int j = 0; j < lineBytes; ++j) {
        bytes[static_cast<size_t>(j)] = ScriptedSource::byte_at(line, j);
    }
    return bytes;
}

// An output storage over memory that is neither a memory storage by type nor bufferable, so that writers
// put their own buffer in front of it. It records the size of every write that reaches it and can be
// made to refuse bytes beyond a limit.
class RecordingOutput : public StreamDecorator<OutputStorage> {
public:
    RecordingOutput() : StreamDecorator<OutputStorage>(&m_memory) {}
    int put(int byte) override {
        uint8_t b = static_cast<uint8_t>(byte);
        return write(&b, 1) == 1 ? b : -1;
    }
    int32_t write(const void* buf, int32_t n) override {
        writes.push_back(n);
        const int32_t room = std::max(limit - tell(), 0);
        return StreamDecorator<OutputStorage>::write(buf, std::min(n, room));
    }
    MemoryOutputStorage& memory() { return m_memory; }
    std::vector<int32_t> writes;
    int32_t limit = INT32_MAX;

private:
    MemoryOutputStorage m_memory{8192};
};

// All bytes of a memory output storage.
inline std::vector<uint8_t> stored_bytes(OutputStorage& storage) {
    auto input = storage.to_input_storage();
    std::vector<uint8_t> out(static_cast<size_t>(input->size()));
    input->rewind();
    input->read(out.data(), static_cast<int32_t>(out.size()));
    return out;
}

} // namespace pipelinetest
