/*
 * Joins images side by side one line at a time, pulling a line from each source on demand and
 * packing the pieces into one output line. Creation checks that the list fits together and picks
 * the join for the first image's depth; the shared constructor records the widths that decide
 * where a source's pixels land. The sources have to stay on the same line, so skipping and
 * rewinding go through the whole list. The 1-bit join needs initiate() to have succeeded before it
 * reads, because images that start inside a byte pass through its scratch line.
 */
#include "compactpdf/rst/geometry/RstAlignX.h"
#include "compactpdf/rst/ops/RstAlignXRLE.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/AlignChecks_internal.h"
#include "compactpdf/rst/geometry/GeometryReport_internal.h"

#include <algorithm>
#include <cstring>
#include <new>

using rstgeometry::all_match;
using rstgeometry::all_readers;
using rstgeometry::create_join_form;
using rstgeometry::fail;

RstAlignX::RstAlignX(const std::vector<RstRoot*>& list) {
    for (RstRoot* node : list) {
        add_source(node);
        const RstHeader h(node);
        m_widths.push_back(h.width);
        m_totalWidth += h.width;
    }
    // The line size comes from the summed width, not from adding up the sources' line sizes,
    // because 1-bit images share bytes: widths 4 and 4 fill one byte, not two.
    RstHeader out(list[0]);
    out.width = m_totalWidth;
    m_lineBytes = out.raw_line_bytes();
}

void RstAlignX::header(RstHeader& out) {
    out = RstHeader(sources()[0]);
    out.width = m_totalWidth;
}

int RstAlignX::skip(int n) {
    if (n <= 0) {
        return 0;
    }
    // What one source really skipped becomes the request for the next: if the first manages 3 of 5
    // lines, the second is asked for 3 and stays level with it.
    int count = n;
    for (size_t i = 0; i < sources().size(); ++i) {
        count = input(i)->skip(count);
    }
    return count;
}

void RstAlignX::reset() {
    for (size_t i = 0; i < sources().size(); ++i) {
        input(i)->reset();
    }
}

RstRoot* RstAlignX::create(const std::vector<RstRoot*>& list) {
    constexpr const char* kText = "RstAlignX::create()";
    if (list.empty() || list[0] == nullptr) {
        RstCreateGuard guard(list);
        return fail(INVALID_PARAM, kText);
    }
    // A single node passes through before any guard is set up, as there is nothing to join.
    if (list.size() == 1) {
        return list[0];
    }
    RstCreateGuard guard(list);
    if (!all_readers(list)) {
        return fail(INVALID_PARAM, kText);
    }
    const RstHeader first(list[0]);
    const bool rawOrRuns =
        first.coding == RstHeader::CODING_RAW || (first.coding == RstHeader::CODING_RLE_BILEVEL &&
                                                  first.bits_per_sample == 1 && first.samples_per_pixel == 1);
    if (first.sample_format != RstHeader::SAMPLE_UNSIGNED || !rawOrRuns || !all_match(list, true)) {
        return fail(INVALID_DATA, kText);
    }
    RstRoot* node = nullptr;
    if (first.bits_per_sample == 1) {
        node = RstAlignX1bits::create(list);
    } else if (first.bits_per_sample == 8) {
        node = RstAlignX8bits::create(list);
    }
    return node == nullptr ? nullptr : rst_create_end_node(node, guard);
}

RstRoot* RstAlignX1bits::create(const std::vector<RstRoot*>& list) {
    // Run-length lists must branch off here, since the check given to create_join_form accepts raw
    // coding only and would answer INVALID_PARAM.
    if (list.size() > 1 && list[0] != nullptr) {
        const RstHeader first(list[0]);
        if (first.coding == RstHeader::CODING_RLE_BILEVEL && first.bits_per_sample == 1 &&
            first.samples_per_pixel == 1) {
            return RstAlignXRLE::create(list);
        }
    }
    return create_join_form(
        list, "RstAlignX1bits::create()",
        [](const RstHeader& first) -> int32_t {
            if (first.bits_per_sample != 1 || first.samples_per_pixel != 1) {
                return INVALID_DATA;
            }
            return first.coding == RstHeader::CODING_RAW ? RST_FALSE : INVALID_PARAM;
        },
        [&list] { return new (std::nothrow) RstAlignX1bits(list); });
}

bool RstAlignX1bits::initiate() {
    int largest = 0;
    for (size_t i = 0; i < sources().size(); ++i) {
        largest = std::max(largest, input(i)->line_bytes());
    }
    // One buffer sized for the longest source line serves them all, because read() uses up one
    // source's line before fetching the next.
    m_scratch.reset(new (std::nothrow) uint8_t[static_cast<size_t>(largest) + 1]);
    if (!m_scratch) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstAlignX1bits::initiate()");
        return false;
    }
    return true;
}

int RstAlignX1bits::read(uint8_t* line) {
    std::memset(line, 0, static_cast<size_t>(m_lineBytes));
    int64_t written = 0; // bits of the line written so far
    for (size_t k = 0; k < sources().size(); ++k) {
        RstRead* src = input(k);
        const int32_t width = m_widths[k];
        const int expected = src->line_bytes();
        const int a = static_cast<int>(written % 8);
        uint8_t* out = line + written / 8;
        if (a == 0) {
            // At a byte boundary the source can write straight into the output line.
            if (src->read(out) != expected) {
                return 0;
            }
        } else {
            const uint8_t* scratch = m_scratch.get();
            if (src->read(m_scratch.get()) != expected) {
                return 0;
            }
            const int n = (width + 7) / 8;
            // The first byte is shared with the previous image, so it is ORed in; later bytes
            // belong to this image alone and are assigned.
            out[0] |= static_cast<uint8_t>(scratch[0] >> a);
            for (int i = 1; i < n; ++i) {
                out[i] = static_cast<uint8_t>((scratch[i - 1] << (8 - a)) | (scratch[i] >> a));
            }
            // The shift may spill into one more byte. After 10 pixels, an image of width 7 has a =
            // 2 and n = 1; 8 < 9, so its last bit goes to out[1]. Without spill that byte is left
            // alone, as it may lie beyond the line.
            if (8 * n < width + a) {
                out[n] = static_cast<uint8_t>(scratch[n - 1] << (8 - a));
            }
        }
        written += width;
        // Clear what follows the last written pixel in its byte, so the next image can OR into it.
        if (written % 8 != 0) {
            // With 17 bits written the mask is 0xFF00 >> 1, cut to 0x80, which keeps the one valid
            // bit.
            line[written / 8] &= static_cast<uint8_t>(0xFF00 >> (written % 8));
        }
    }
    return m_lineBytes;
}

RstRoot* RstAlignX8bits::create(const std::vector<RstRoot*>& list) {
    return create_join_form(
        list, "RstAlignX8bits::create()",
        [](const RstHeader& first) -> int32_t {
            return first.bits_per_sample != 8 ? INVALID_DATA : RST_FALSE;
        },
        [&list] { return new (std::nothrow) RstAlignX8bits(list); });
}

int RstAlignX8bits::read(uint8_t* line) {
    int position = 0;
    for (size_t k = 0; k < sources().size(); ++k) {
        const int n = input(k)->read(line + position);
        if (n <= 0) {
            return 0;
        }
        position += n;
    }
    return m_lineBytes;
}
