/*
 * Parses the header of a run-length coded EDMICS file during construction and turns it into a
 * one-bit raster header. The constructor only moves forward through the storage and stops at the
 * first check that fails, leaving its code in m_status. Callers therefore look at the status
 * before they use the dimensions or header().
 */
#include "compactpdf/rst/formats/RstEdmicsRLCHeader.h"
#include "compactpdf/rst/formats/Formats_internal.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/DataInput.h"
#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstStatus.h"

RstEdmicsRLCHeader::RstEdmicsRLCHeader(InputStorage* storage) {
    DataInput<InputStorage> in(storage, rst_formats_internal::kBigEndian);
    uint32_t signature = 0;
    if (!in.read_exact(&signature, 4) || (signature != kSaneSignature && signature != kRLCSignature)) {
        m_status = UNKNOWN_FORMAT;
        return;
    }
    auto skip = [&](int32_t n) { return storage->skip(n) == n; };
    bool complete;
    if (signature == kSaneSignature) {
        // Height precedes width. With the signature this takes 4 + 2 + 2 + 262 + 2 + 252 = 524
        // bytes, the whole fixed header.
        complete = in.read_exact(&m_height, 2) && in.read_exact(&m_width, 2) && skip(262) &&
                   in.read_exact(&m_resolution, 2) && skip(252);
    } else {
        uint32_t resolution = 0;
        complete = in.read_exact(&m_firstWord, 4) && in.read_exact(&m_height, 2) &&
                   in.read_exact(&m_width, 2) && in.read_exact(&resolution, 4) &&
                   in.read_exact(&m_entryCount, 4);
        m_resolution = static_cast<uint16_t>(resolution);
        // The entries cannot lie beyond the storage; a count that says so is a header cut short.
        const int64_t entries = int64_t{m_entryCount} * 8;
        // The entry count is held against the bytes left, in 64 bits, before it is narrowed for
        // skip(): a count of 0x20000000 gives 4294967296 bytes, which 32 bits would turn into 0.
        complete = complete && entries <= int64_t{storage->size()} - storage->tell() &&
                   skip(static_cast<int32_t>(entries)) && in.read_exact(&m_lastWord, 4);
    }
    if (!complete) {
        m_status = IO_ERROR;
        return;
    }
    if (m_width == 0) {
        m_status = INVALID_WIDTH;
        return;
    }
    if (m_height == 0)
        m_status = INVALID_HEIGHT;
}

RstHeader RstEdmicsRLCHeader::header() const {
    RstHeader h;
    h.width = m_width;
    h.height = m_height;
    h.bits_per_sample = 1;
    h.samples_per_pixel = 1;
    h.sample_format = RstHeader::SAMPLE_UNSIGNED;
    h.coding = RstHeader::CODING_EDMICS_RLC;
    h.color_type = RstColorType::gray_reverse();
    return h;
}
