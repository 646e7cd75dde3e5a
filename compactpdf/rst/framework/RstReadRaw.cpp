/*
 * Delivers uncompressed lines by working out each line's offset from a countdown of the lines
 * left. The countdown starts at 0, so initiate has to run before read or skip: it rewinds the
 * input and loads the image height. Both then seek from the count alone, so the input position
 * left by an earlier call does not matter. Fetching the bytes is left to the virtual read_line,
 * which lets a subclass convert samples without touching the positioning.
 */
#include "compactpdf/rst/framework/RstReadRaw.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <memory>

namespace {

constexpr int32_t kReadRawBufferBytes = 8192;

} // namespace

int32_t RstReadRaw::buffer_size_for(uint32_t pitch, bool bottomUp) {
    if (pitch == 0 || pitch > static_cast<uint32_t>(INT32_MAX)) {
        return 0;
    }
    if (bottomUp) {
        // Every line needs a backward seek: a buffer of more than one line would be refilled each time.
        return static_cast<int32_t>(pitch);
    }
    // The division truncates to whole lines: a pitch of 3000 gives 2 lines, so 6000 bytes, and a
    // pitch of 9000 gives 0.
    return static_cast<int32_t>(pitch * (kReadRawBufferBytes / pitch));
}

// m_step is the signed distance from the end of one line's delivered bytes to the start of the
// next line to deliver, so it takes in the padding between them.
RstReadRaw::RstReadRaw(InputStorage* storage, const RstHeader& header, uint32_t pitch, bool bottomUp,
                       bool bitReverse, int32_t lineBytes)
    : RstReadData(storage, header, bitReverse, buffer_size_for(pitch, bottomUp)), m_lineBytes(lineBytes),
      m_pitch(pitch), m_step(bottomUp ? -(int64_t{pitch} + lineBytes) : int64_t{pitch} - lineBytes),
      m_bottomUp(bottomUp) {}

RstReadRaw* RstReadRaw::create(InputStorage* storage, const RstHeader& header, uint32_t pitch, bool bottomUp,
                               bool bitReverse) {
    if (storage == nullptr || pitch == 0) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstReadCode::create()");
        return nullptr;
    }
    RstRootPtr node(new RstReadRaw(storage, header, pitch, bottomUp, bitReverse, header.raw_line_bytes()));
    return rst_create_end_owned<RstReadRaw>(node);
}

bool RstReadRaw::initiate() {
    return RstReadData::initiate() && my_reset();
}

bool RstReadRaw::my_reset() {
    // A height of 0 or less leaves no lines, and read and skip then answer 0 at once.
    m_remaining = m_header.height > 0 ? static_cast<uint32_t>(m_header.height) : 0;
    if (!input()->rewind()) {
        RstEnvironment::instance()->report(this, IO_ERROR, "RstReadRaw::my_reset() - cannot seek.");
        return false;
    }
    return true;
}

bool RstReadRaw::seek_next_line() {
    const uint32_t height = m_header.height > 0 ? static_cast<uint32_t>(m_header.height) : 0;
    // Needs m_remaining above 0, which read and skip check first. With height 10 and 9 lines left,
    // the index is 1 top-down and 8 bottom-up.
    const uint32_t index = m_bottomUp ? m_remaining - 1 : height - m_remaining;
    // The product is taken in 64 bits so that it cannot wrap before the range check below; seek
    // takes a 32-bit offset.
    const int64_t offset = int64_t{index} * m_pitch;
    if (offset > INT32_MAX) {
        return false; // beyond any storage
    }
    return input()->seek(static_cast<int32_t>(offset)) == offset;
}

int RstReadRaw::read(uint8_t* line) {
    if (m_remaining == 0) {
        return 0;
    }
    if (!seek_next_line()) {
        RstEnvironment::instance()->report(this, REC_INVALID_DATA,
                                           "RstReadRaw::read() - can't seek. maybe found EOF");
    }
    if (read_line(line) != m_lineBytes) {
        RstEnvironment::instance()->report(this, REC_INVALID_DATA,
                                           "RstReadRaw::read() - can't read. maybe found EOF");
    }
    // The line is used up even after a failed seek or a short read, so the next call addresses the
    // line after it.
    --m_remaining;
    return m_lineBytes;
}

int RstReadRaw::skip(int n) {
    if (n <= 0 || m_remaining == 0) {
        return 0;
    }
    if (!seek_next_line()) {
        RstEnvironment::instance()->report(this, REC_INVALID_DATA,
                                           "RstReadRaw::skip() - can't seek. maybe found EOF");
    }
    // One stored line forward, or one back when bottom-up.
    const int64_t distance = m_lineBytes + m_step;
    // The line bytes cancel out: with pitch 100 and 80 line bytes, m_step is 20 or -180, so the
    // move is 100 or -100.
    const auto move = static_cast<int32_t>(distance);
    int count = 0;
    while (count < n && m_remaining > 0) {
        if (m_remaining == 1) {
            // Lines are addressed by index, so the last one needs no move (bottom-up it could not move
            // before the storage's start anyway).
            --m_remaining;
            ++count;
            break;
        }
        const int32_t moved = input()->move(move);
        if (moved == move) {
            --m_remaining;
            ++count;
            continue;
        }
        RstEnvironment::instance()->report(this, REC_INVALID_DATA, "RstReadRaw::skip() - can't seek");
        if ((move > 0 && moved > 0) || (move < 0 && moved < 0)) {
            // The storage ended inside the line: it still counts as skipped.
            --m_remaining;
            ++count;
        }
        break;
    }
    return count;
}

int32_t RstReadRaw::read_line(uint8_t* line) {
    return input()->read(line, m_lineBytes);
}
