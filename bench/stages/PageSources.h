#pragma once

// Pages for the stage benchmarks, rendered at run time from documents Debian installs, and the small
// reader nodes that serve them to our pipeline.

#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstRead.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace stagebench {

constexpr int kA4Width = 2480; // A4 at 300 dpi
constexpr int kA4Height = 3508;

/// An 8-bit page of 1 or 3 interleaved samples, or a packed 1-bit page (1 = black).
struct Page {
    int width = 0;
    int height = 0;
    int samples = 0; // 0 for a 1-bit page
    std::vector<uint8_t> bytes;
    size_t line_bytes() const {
        return samples == 0 ? (width + 7) / 8 : static_cast<size_t>(width) * samples;
    }
    const uint8_t* row(int y) const { return bytes.data() + line_bytes() * y; }
};

/// Renders page 8 (body text) of a document installed under /usr/share/doc with Ghostscript at 300 dpi onto
/// an A4 page (colour: ppmraw, bilevel: pbmraw); white where the document's page is smaller. Empty on
/// failure.
Page render_document_page(bool colour);

/// A colour page made to look scanned: turned by `skewDegrees` about its centre (bilinear, white outside),
/// blurred by a 3 x 3 binomial filter, tinted like paper, then given Gaussian sensor noise of
/// `noiseSigma` levels (a fixed seed, so every run sees the same page). With noise of a level or more
/// hardly any 8 x 8 block stays flat.
Page make_scan_like(const Page& clean, double skewDegrees, double noiseSigma);

/// The 8 x 8 blocks (of whole blocks) of a colour page whose pixels are all the same.
long count_flat_blocks(const Page& page);

/// Writes a colour page as a binary PPM; false on failure.
bool write_ppm(const Page& page, const std::string& path);

/// Serves the lines of a page (not owned) under a header; each read copies one line.
class PageSource : public RstRead {
public:
    PageSource(const Page& page, const RstHeader& header) : m_page(page), m_header(header) {}
    void header(RstHeader& out) override { out = m_header; }
    int read(uint8_t* line) override {
        if (m_next >= m_page.height) {
            return 0;
        }
        std::memcpy(line, m_page.row(m_next++), m_page.line_bytes());
        return static_cast<int>(m_page.line_bytes());
    }
    int skip(int n) override {
        const int k = n < m_page.height - m_next ? n : m_page.height - m_next;
        m_next += k;
        return k;
    }
    void reset() override { m_next = 0; }
    int line_bytes() override { return static_cast<int>(m_page.line_bytes()); }

private:
    const Page& m_page;
    RstHeader m_header;
    int m_next = 0;
};

/// Serves code bytes (not owned) in chunks, as a code reader does.
class CodeSource : public RstRead {
public:
    CodeSource(const std::vector<uint8_t>& code, const RstHeader& header, int chunk = 65536)
        : m_code(code), m_header(header), m_chunk(chunk) {}
    void header(RstHeader& out) override { out = m_header; }
    int read(uint8_t* line) override {
        const size_t left = m_code.size() - m_at;
        const size_t n = left < static_cast<size_t>(m_chunk) ? left : static_cast<size_t>(m_chunk);
        std::memcpy(line, m_code.data() + m_at, n);
        m_at += n;
        return static_cast<int>(n);
    }
    void reset() override { m_at = 0; }
    int line_bytes() override { return m_chunk; }

private:
    const std::vector<uint8_t>& m_code;
    RstHeader m_header;
    int m_chunk;
    size_t m_at = 0;
};

} // namespace stagebench
