/*
 * Serves its readers from a list of lines that only grows. read() and skip() both draw through
 * fetch(), so the source moves forward and is never rewound here. m_more tells whether it may
 * still be asked; once that is false, the list alone answers.
 */
#include "compactpdf/rst/framework/RstDivideFullBuffer.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <cstring>

RstDivideFullBuffer::RstDivideFullBuffer(RstRead* source)
    : RstDivide(source), m_header(source), m_raw(m_header.coding == RstHeader::CODING_RAW) {}

RstDivideFullBuffer* RstDivideFullBuffer::create(RstRead* source) {
    RstCreateGuard guard(source);
    if (!check_source(source, "RstDivideFullBuffer::create()")) {
        return nullptr;
    }
    return rst_create_end(new RstDivideFullBuffer(source), guard);
}

bool RstDivideFullBuffer::fetch(const char* failText) {
    std::unique_ptr<BlockBuffer> block = BlockBuffer::make(m_lineBytes, static_cast<int>(m_blocks.size()));
    if (!block) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, failText);
        // A failed allocation leaves m_more true and the source held, so a later call can try for
        // the same line again.
        return false;
    }
    block->length = m_source->read(block->bytes.get());
    if (block->length == 0) {
        // m_source is null after this call, so m_more has to turn false with it: the loops test it
        // before they call fetch().
        end_source_link();
        m_more = false;
        return false;
    }
    ++m_sourcePosition;
    m_blocks.push_back(std::move(block));
    return true;
}

void RstDivideFullBuffer::release_when_page_held() {
    // Other codings wait for a read of 0 instead of counting lines. The sign test keeps a negative
    // height from turning into a huge size_t.
    if (m_more && m_raw && m_header.height >= 0 && m_blocks.size() == static_cast<size_t>(m_header.height)) {
        end_source_link();
        m_more = false;
    }
}

int RstDivideFullBuffer::read(uint8_t* line, RstDivideReader* reader) {
    const auto position = static_cast<size_t>(position_of(reader));
    // read() and skip() leave a reader at m_blocks.size() at the furthest, so from there a single
    // fetch supplies its line.
    while (position >= m_blocks.size() && m_more) {
        if (!fetch("RstDivideFullBuffer::read()")) {
            return 0;
        }
    }
    release_when_page_held();
    if (position >= m_blocks.size()) {
        return 0;
    }
    const BlockBuffer& block = *m_blocks[position];
    std::memcpy(line, block.bytes.get(), static_cast<size_t>(block.length));
    set_position(reader, static_cast<int>(position) + 1);
    return block.length;
}

int RstDivideFullBuffer::skip(int n, RstDivideReader* reader) {
    if (n <= 0) {
        return 0;
    }
    const auto position = static_cast<size_t>(position_of(reader));
    const size_t target = position + static_cast<size_t>(n);
    if (m_blocks.size() >= target) {
        set_position(reader, static_cast<int>(target));
        return n;
    }
    // Lines already held ahead of the reader count first, then each fetched one. A reader at 2
    // with 4 lines held and n = 5 has target 7: the answer starts at 2, and three fetches make it
    // 5.
    int answer = static_cast<int>(m_blocks.size() > position ? m_blocks.size() - position : 0);
    while (m_more && m_blocks.size() < target) {
        if (!fetch("RstDivideFullBuffer::skip()")) {
            break;
        }
        if (m_blocks.size() > position) {
            ++answer;
        }
    }
    release_when_page_held();
    // If the source ended early, the reader stops after the last held line, in step with the
    // smaller answer.
    if (m_blocks.size() > position) {
        set_position(reader, static_cast<int>(m_blocks.size()));
    }
    return answer;
}
