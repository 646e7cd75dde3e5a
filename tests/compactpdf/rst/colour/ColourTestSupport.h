#pragma once

// Helpers of the colour tests: a line source with a given header, a report recorder, and runners that
// pull every line of a node or run a transformer over a vector of samples.

#include "compactpdf/rst/colour/ColorTransformer.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstMessager.h"
#include "compactpdf/rst/framework/RstObserver.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace colourtest {

/// A reader serving given lines under a given header. Counts its reads.
class LineSource : public RstRead {
public:
    LineSource(const RstHeader& header, std::vector<std::vector<uint8_t>> lines, int lineBytes = 0)
        : m_header(header), m_lines(std::move(lines)), m_lineBytes(lineBytes) {
        if (m_lineBytes == 0) {
            m_lineBytes = header.raw_line_bytes();
            for (const auto& l : m_lines) {
                m_lineBytes = std::max(m_lineBytes, static_cast<int>(l.size()));
            }
        }
    }
    void header(RstHeader& out) override { out = m_header; }
    int read(uint8_t* line) override {
        if (m_next >= m_lines.size()) {
            return 0;
        }
        const auto& l = m_lines[m_next++];
        std::memcpy(line, l.data(), l.size());
        ++reads;
        return static_cast<int>(l.size());
    }
    int skip(int n) override {
        const size_t k = std::min(m_lines.size() - m_next, static_cast<size_t>(std::max(n, 0)));
        m_next += k;
        return static_cast<int>(k);
    }
    void reset() override { m_next = 0; }
    int line_bytes() override { return m_lineBytes; }

    int reads = 0;

private:
    RstHeader m_header;
    std::vector<std::vector<uint8_t>> m_lines;
    int m_lineBytes;
    size_t m_next = 0;
};

inline RstHeader header_of(int width, int height, int bits, int samples, const void* colorType = nullptr,
                           int sampleFormat = 0, int coding = 0) {
    RstHeader h;
    h.width = width;
    h.height = height;
    h.bits_per_sample = bits;
    h.samples_per_pixel = samples;
    h.sample_format = sampleFormat;
    h.coding = coding;
    h.color_type = static_cast<const RstColorType*>(colorType);
    return h;
}

/// 16-bit samples as line bytes in the machine's order.
inline std::vector<uint8_t> words(const std::vector<uint16_t>& w) {
    std::vector<uint8_t> b(w.size() * 2);
    std::memcpy(b.data(), w.data(), b.size());
    return b;
}

inline std::vector<uint16_t> as_words(const std::vector<uint8_t>& b) {
    std::vector<uint16_t> w(b.size() / 2);
    std::memcpy(w.data(), b.data(), w.size() * 2);
    return w;
}

/// Every line of node until a read answers 0.
inline std::vector<std::vector<uint8_t>> read_all(RstRead* node) {
    std::vector<std::vector<uint8_t>> lines;
    std::vector<uint8_t> buffer(static_cast<size_t>(node->line_bytes()) + 16);
    for (int n = node->read(buffer.data()); n > 0; n = node->read(buffer.data())) {
        lines.emplace_back(buffer.begin(), buffer.begin() + n);
    }
    return lines;
}

struct Report {
    int32_t status;
    std::string text;
};

/// While alive, records every report; failed statuses are still raised as RstStatus by the library's
/// default observer.
class Reports {
public:
    Reports() {
        log().clear();
        RstEnvironment::instance()->set_messager(new Recorder);
    }
    ~Reports() { RstEnvironment::instance()->set_messager(new RstMessager); }
    Reports(const Reports&) = delete;
    Reports& operator=(const Reports&) = delete;
    const std::vector<Report>& all() const { return log(); }
    /// The last report, or {1, ""} when there was none.
    Report last() const { return log().empty() ? Report{1, ""} : log().back(); }

private:
    class Recorder : public RstMessager {
    public:
        void report(const void*, int32_t& status, const std::string& message) override {
            log().push_back(Report{status, message});
        }
    };
    static std::vector<Report>& log() {
        static std::vector<Report> entries;
        return entries;
    }
};

/// Runs f and answers the status it raised, or 1 when it raised none.
template <class F> int32_t raised(F&& f) {
    try {
        f();
    } catch (const RstStatus& s) {
        return s.status();
    }
    return 1;
}

/// Runs t over the given samples (element type of its input) and answers the output samples.
template <class OutT, class InT>
std::vector<OutT> run(const ColorTransformer& t, const std::vector<InT>& in) {
    const unsigned int pixels = static_cast<unsigned int>(in.size() / t.input_channels());
    std::vector<OutT> out(static_cast<size_t>(pixels) * t.channels());
    t.transform(in.data(), out.data(), pixels);
    return out;
}

} // namespace colourtest
