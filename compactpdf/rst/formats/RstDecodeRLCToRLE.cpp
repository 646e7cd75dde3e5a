/*
 * Converts coded lines of big-endian column pairs into lines of 32-bit run pairs closed by (-1,
 * -1). create() accepts a source by its coding and size, read() turns one coded line into one run
 * line, and fail() closes a faulty line after the runs already accepted. Nothing in the code marks
 * where a line begins, so after a fault the place of the next line is unknown; m_status remembers
 * this and later lines come out empty until reset().
 */
#include "compactpdf/rst/formats/RstDecodeRLCToRLE.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <cstring>
#include <new>

namespace {

const char* const kCreateText = "RstDecodeRLCToRLE::create";

// Copied as bytes because the line pointer promises no alignment for 32-bit values.
void put_pair(uint8_t* at, int32_t first, int32_t second) {
    std::memcpy(at, &first, 4);
    std::memcpy(at + 4, &second, 4);
}

} // namespace

RstDecodeRLCToRLE* RstDecodeRLCToRLE::create(RstRead* source) {
    RstCreateGuard guard(source);
    if (source == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kCreateText);
        return nullptr;
    }
    const RstHeader h(source);
    if (h.coding != RstHeader::CODING_EDMICS_RLC || h.width <= 0 || h.height < 0) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, kCreateText);
        return nullptr;
    }
    auto* node = new (std::nothrow) RstDecodeRLCToRLE(source, h.width, h.height);
    if (node == nullptr) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, kCreateText);
        return nullptr;
    }
    return rst_create_end(node, guard);
}

// m_lineBytes is computed from m_maxRuns and must stay declared after it. A width of 5 gives 3
// runs and (3 + 1) x 8 = 32 bytes.
RstDecodeRLCToRLE::RstDecodeRLCToRLE(RstRead* source, int32_t width, int32_t height)
    : RstProcess(source), m_code(new (std::nothrow) RstCodeBuffer(source)), m_width(width), m_height(height),
      m_linesLeft(height), m_maxRuns((width + 1) / 2), m_lineBytes((m_maxRuns + 1) * 8) {}

bool RstDecodeRLCToRLE::initiate() {
    return m_code && m_code->valid();
}

void RstDecodeRLCToRLE::header(RstHeader& out) {
    source()->header(out);
    out.coding = RstHeader::CODING_RLE_BILEVEL;
}

bool RstDecodeRLCToRLE::read16(uint32_t& value) {
    uint8_t b[2];
    if (m_code->copy(b, 2) != 2)
        return false;
    value = (uint32_t{b[0]} << 8) | b[1];
    return true;
}

int RstDecodeRLCToRLE::fail(uint8_t* line, int32_t count) {
    // count is the number of pairs already accepted, so the terminator follows them directly.
    put_pair(line + 8 * count, -1, -1);
    m_status = INVALID_CODE;
    RstEnvironment::instance()->report(this, REC_INVALID_CODE, "RstDecodeRLCToRLE::read()");
    return 8 * (count + 1);
}

int RstDecodeRLCToRLE::read(uint8_t* line) {
    if (m_linesLeft <= 0)
        return 0;
    --m_linesLeft;
    if (m_status <= 0)
        return fail(line, 0);
    uint32_t count = 0;
    if (!read16(count))
        return fail(line, 0);
    // Must come before the loop: the line has room for m_maxRuns pairs and the terminator, and the
    // run checks below accept touching runs, so they alone would not keep the count within that
    // room.
    if (count > static_cast<uint32_t>(m_maxRuns))
        return fail(line, 0);
    uint32_t previousStop = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t start = 0, stop = 0;
        if (!read16(start) || !read16(stop))
            return fail(line, static_cast<int32_t>(i));
        // Checked before the run is written: inside the line, not empty, after the run before it.
        if (start >= stop || stop > static_cast<uint32_t>(m_width) || start < previousStop)
            return fail(line, static_cast<int32_t>(i));
        // Start 2 and stop 5 become (2, 4), as the output names the last column itself.
        put_pair(line + 8 * i, static_cast<int32_t>(start), static_cast<int32_t>(stop) - 1);
        previousStop = stop;
    }
    put_pair(line + 8 * count, -1, -1);
    return static_cast<int>(8 * (count + 1));
}

void RstDecodeRLCToRLE::reset() {
    source()->reset();
    m_code.reset(new (std::nothrow) RstCodeBuffer(source()));
    m_linesLeft = m_height;
    // Without this, a decoding that had failed would go on giving empty lines.
    m_status = 1;
}
