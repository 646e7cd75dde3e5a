/*
 * Reads a JPEG's header and the TIFF structure embedded in its first Exif segment, and serves as
 * both kinds of header at once. The constructor does the parsing; afterwards the frame's
 * description comes from the JPEG part and the resolution from m_exif, which is null after a
 * failure.
 */
#include "compactpdf/rst/tiff/RstReadExifJPEGHeader.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/jpeg/RstReadJPEG.h"

#include <cstring>
#include <new>

RstReadExifJPEGHeader::RstReadExifJPEGHeader(InputStorage* storage)
    : RstReadJPEGHeader(storage, /*complete=*/true) {
    // The qualified call asks the JPEG part; plain status() would answer m_exifStatus, which is
    // still 1 here.
    if (RstReadJPEGHeader::status() <= 0) {
        m_exifStatus = UNKNOWN_FORMAT;
        return;
    }
    const RstJPEGMarkerPayload* block = nullptr;
    for (const auto& segment : applications.segments) {
        const std::vector<uint8_t>& p = segment->payload;
        if (p.size() >= 4 && std::memcmp(p.data(), "Exif", 4) == 0) {
            block = segment.get();
            break;
        }
    }
    // Seven bytes are the least that leave anything after the 6-byte prefix. Only the first Exif
    // segment is tried, even if a later one would be readable.
    if (block == nullptr || block->payload.size() < 7) {
        m_exifStatus = UNKNOWN_FORMAT;
        return;
    }
    // "Exif", two pad bytes, then the TIFF structure; its offsets count from its own first byte.
    m_block.assign(block->payload.begin() + 6, block->payload.end());
    m_blockStorage.reset(new (std::nothrow)
                             ByteArrayInputStorage(m_block.data(), static_cast<int32_t>(m_block.size())));
    if (m_blockStorage)
        m_exif.reset(new (std::nothrow) RstReadExifTIFFHeader(m_blockStorage.get(), 0, RstExifIFD::Optional));
    if (!m_exif || m_exif->status() <= 0) {
        // Dropping the failed header makes the resolution methods answer 0.
        m_exif.reset();
        m_exifStatus = UNKNOWN_FORMAT;
    }
}

int32_t RstReadExifJPEGHeader::status() const {
    return m_exifStatus;
}

const RstHeader& RstReadExifJPEGHeader::header() {
    // Refilled on each call, so a reference returned earlier sees the new contents too.
    m_header = rst_header();
    return m_header;
}

int RstReadExifJPEGHeader::x_resolution() const {
    return m_exif ? static_cast<int>(m_exif->x_dpi()) : 0;
}

int RstReadExifJPEGHeader::y_resolution() const {
    return m_exif ? static_cast<int>(m_exif->y_dpi()) : 0;
}

double RstReadExifJPEGHeader::exact_x_resolution() const {
    return m_exif ? m_exif->exact_x_dpi() : 0;
}

double RstReadExifJPEGHeader::exact_y_resolution() const {
    return m_exif ? m_exif->exact_y_dpi() : 0;
}

const RstColorType* RstReadExifJPEGHeader::color_type() const {
    return file_color_type();
}

RstRead* RstReadExifJPEGHeader::create_reader(InputStorage* storage) {
    return RstReadJPEG::create(storage, this, nullptr);
}
