#include "compactpdf/rst/formats/RstSunrasHeader.h"
#include "compactpdf/rst/formats/Formats_internal.h"

#include "compactpdf/rst/framework/DataInput.h"
#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstStatus.h"

namespace {
using rst_formats_internal::kBigEndian;
// Three colour planes of at most 256 entries each: an 8-bit index reaches no further.
constexpr uint32_t kMaxMapLength = 3 * 256;
} // namespace

RstSunrasHeader::RstSunrasHeader(InputStorage* storage) {
    uint32_t word[8] = {};
    DataInput<InputStorage> in(storage, kBigEndian);
    for (uint32_t& w : word) {
        if (!in.read_exact(&w, 4)) {
            m_status = UNKNOWN_FORMAT;
            return;
        }
    }
    const uint32_t magic = word[0];
    const int32_t width = static_cast<int32_t>(word[1]);
    const int32_t height = static_cast<int32_t>(word[2]);
    const uint32_t depth = word[3];
    const uint32_t type = word[5];
    const uint32_t mapType = word[6];
    const uint32_t mapLength = word[7];
    if (magic != kMagic) {
        m_status = UNKNOWN_FORMAT;
        return;
    }
    if (width <= 0) {
        m_status = INVALID_WIDTH;
        return;
    }
    if (height <= 0) {
        m_status = INVALID_HEIGHT;
        return;
    }
    if (depth != 1 && depth != 8 && depth != 24 && depth != 32) {
        m_status = UNKNOWN_DEPTH;
        return;
    }
    if ((int64_t{width} * depth + 7) / 8 > kMaxLineBytes) {
        m_status = INVALID_WIDTH;
        return;
    }
    // Colour map: only 8-bit images carry one; other map types carry none; three equal planes; and no
    // more entries than an 8-bit index can reach.
    if ((mapType == 1 && mapLength != 0 && depth != 8) || (mapType != 1 && mapLength != 0) ||
        mapLength % 3 != 0 || mapLength > kMaxMapLength) {
        m_status = INVALID_ATTRIBUTE;
        return;
    }
    if (type > 3) {
        m_status = UNKNOWN_ATTRIBUTE;
        return;
    }
    m_type = static_cast<int32_t>(type);
    m_width = width;
    m_height = height;
    m_depth = static_cast<int32_t>(depth);
    m_mapLength = static_cast<int32_t>(mapLength);
    if (type != 2) {
        // Uncompressed lines take exactly this much. Writers disagree on the stored length (some leave
        // out the line pads, old files hold 0), so it is not trusted for them.
        const int64_t stored = (int64_t{line_bytes()} + 1) / 2 * 2 * height;
        m_dataLength = stored > INT32_MAX ? INT32_MAX : static_cast<int32_t>(stored);
    } else {
        m_dataLength = word[4] > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(word[4]);
    }
}

int32_t RstSunrasHeader::line_bytes() const {
    return static_cast<int32_t>((int64_t{m_width} * m_depth + 7) / 8);
}
