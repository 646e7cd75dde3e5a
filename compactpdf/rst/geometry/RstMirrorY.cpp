#include "compactpdf/rst/geometry/RstMirrorY.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/GeometryReport_internal.h"
#include "compactpdf/rst/geometry/MirrorForms_internal.h"

#include <algorithm>
#include <cstring>
#include <new>

using rstgeometry::fail;

RstMirrorY::RstMirrorY(RstRead* source) : RstProcess(source), m_header(source) {
    m_lineBytes = source->line_bytes();
}

RstRoot* RstMirrorY::create(RstRoot* source) {
    constexpr const char* kText = "RstMirrorY::create()";
    // The cast gives null for a null pointer as well as for a node that cannot be read, so one
    // test covers both.
    if (dynamic_cast<RstRead*>(source) == nullptr) {
        RstCreateGuard guard(source);
        return fail(INVALID_PARAM, kText);
    }
    const RstHeader h(source);
    if (h.sample_format == RstHeader::SAMPLE_UNSIGNED && h.coding == RstHeader::CODING_RLE_BILEVEL &&
        h.bits_per_sample == 1 && h.samples_per_pixel == 1) {
        return RstMirrorYRLE::create(source);
    }
    // Made only after the run-length branch, so this function holds no guard of its own when it
    // hands source on to RstMirrorYRLE::create.
    RstCreateGuard guard(source);
    if (h.sample_format != RstHeader::SAMPLE_UNSIGNED || h.coding != RstHeader::CODING_RAW || h.height < 0) {
        return fail(INVALID_DATA, kText);
    }
    return rst_create_end(new (std::nothrow) RstMirrorY(dynamic_cast<RstRead*>(source)), guard);
}

bool RstMirrorY::initiate() {
    constexpr const char* kText = "RstMirrorY::initiate()";
    const size_t height = static_cast<size_t>(std::max(m_header.height, 0));
    // At least 1, because the block size below divides by it.
    const size_t lineBytes = static_cast<size_t>(std::max(m_lineBytes, 1));
    // Blocks of about 1 MiB made as the lines come: a source that fails early (a page announced far larger
    // than its data) costs the lines it gave, not the whole page made and cleared first.
    m_blockLines = std::max<size_t>(1, (size_t{1} << 20) / lineBytes);
    for (size_t i = 0; i < height; ++i) {
        // The last block is cut to the lines that remain. With 2480-byte lines a block holds
        // 1048576 / 2480 = 422 lines, so 1000 lines make blocks of 422, 422 and 156.
        if (i % m_blockLines == 0) {
            try {
                m_blocks.emplace_back(std::min(m_blockLines, height - i) * lineBytes);
            } catch (const std::bad_alloc&) {
                RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, kText);
                return false;
            }
        }
        if (source()->read(m_blocks.back().data() + (i % m_blockLines) * lineBytes) != m_lineBytes) {
            // Zero doubles as the failure mark: read tests it and delivers nothing.
            m_lineBytes = 0;
            RstEnvironment::instance()->report(this, INVALID_DATA, kText);
            return false;
        }
    }
    // Has to follow the last source read; reset needs no source because the blocks stay.
    end_sources();
    return true;
}

int RstMirrorY::read(uint8_t* line) {
    if (m_lineBytes == 0 || m_line >= static_cast<uint32_t>(std::max(m_header.height, 0))) {
        return 0;
    }
    const size_t stored = static_cast<size_t>(m_header.height) - 1 - m_line;
    std::memcpy(line,
                m_blocks[stored / m_blockLines].data() +
                    (stored % m_blockLines) * static_cast<size_t>(m_lineBytes),
                static_cast<size_t>(m_lineBytes));
    ++m_line;
    return m_lineBytes;
}

int RstMirrorY::skip(int n) {
    if (n <= 0) {
        return 0;
    }
    const uint32_t height = static_cast<uint32_t>(std::max(m_header.height, 0));
    const uint32_t skipped = std::min(height - std::min(height, m_line), static_cast<uint32_t>(n));
    m_line += skipped;
    return static_cast<int>(skipped);
}

RstMirrorYRLE::RstMirrorYRLE(RstRead* source) : RstProcess(source), m_header(source) {
    m_slotBytes = source->line_bytes();
    m_lines = static_cast<uint32_t>(std::max(m_header.height, 0));
}

RstRoot* RstMirrorYRLE::create(RstRoot* source) {
    return rstgeometry::create_mirror_form(
        source, "RstMirrorYRLE::create()", rstgeometry::rle_bilevel,
        [](RstRead* reader) { return new (std::nothrow) RstMirrorYRLE(reader); });
}

bool RstMirrorYRLE::initiate() {
    try {
        // Each line gets a slot of the announced length whatever its true one, so line i starts at
        // i * m_slotBytes.
        m_page.resize(static_cast<size_t>(m_lines) * static_cast<size_t>(std::max(m_slotBytes, 0)));
        m_lengths.assign(m_lines, 0);
    } catch (const std::bad_alloc&) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstMirrorYRLE::initiate()");
        return false;
    }
    for (uint32_t i = 0; i < m_lines; ++i) {
        const int n =
            source()->read(m_page.data() + static_cast<size_t>(i) * static_cast<size_t>(m_slotBytes));
        if (n <= 0) {
            // A page shorter than its header is an error: no empty lines are handed out in its place.
            RstEnvironment::instance()->report(this, INVALID_DATA, "RstMirrorYRLE::initiate()");
            return false;
        }
        // n is above 0 here, so it is the upper bound that counts: it keeps the copy in read
        // within one slot.
        m_lengths[i] = std::clamp(n, 0, m_slotBytes);
    }
    end_sources();
    return true;
}

int RstMirrorYRLE::read(uint8_t* line) {
    if (m_line >= m_lines) {
        return 0;
    }
    // Stepping first makes m_lines - m_line the stored index: with 5 lines the first call sets
    // m_line to 1 and copies slot 4.
    ++m_line;
    const size_t n = m_lines - m_line;
    std::memcpy(line, m_page.data() + n * static_cast<size_t>(m_slotBytes),
                static_cast<size_t>(m_lengths[n]));
    return m_lengths[n];
}

int RstMirrorYRLE::skip(int n) {
    if (n <= 0) {
        return 0;
    }
    const uint32_t skipped = std::min(m_lines - std::min(m_lines, m_line), static_cast<uint32_t>(n));
    m_line += skipped;
    return static_cast<int>(skipped);
}
