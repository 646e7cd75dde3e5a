/*
 * Walks the marker segments of a JPEG stream from the storage's position up to the first SOS, an
 * EOI or a failure, and hands each segment to the member that stores it. The other methods then
 * answer from those stored records without reading the storage again: the header record, the
 * decoding option and the colour questions. Table arrays are built on the first request, so that
 * request has to come after the last DQT or DHT is read. Colour goes through the virtual
 * color_type(), so a derived kind decides it, and file_color_type() offers the general rule.
 */
#include "compactpdf/rst/jpeg/RstReadJPEGHeader.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <cstring>
#include <new>

RstReadJPEGHeader::RstReadJPEGHeader(InputStorage* storage, bool complete) {
    const int32_t begin = storage->tell();
    if (complete && scanner.first_marker(storage) != 0xFFD8) {
        // Not JPEG: the storage goes back, so that the next probe finds it where this one did.
        m_status = UNKNOWN_FORMAT;
        storage->seek(begin);
        return;
    }
    bool failed = false;
    for (bool more = true; more && !failed;) {
        const int m = scanner.next_marker(storage);
        // 0xFFC4 (DHT), 0xFFC8 (JPG) and 0xFFCC (DAC) lie inside the SOF range without being frame
        // headers. The first has its own branch below; the other two reach the last branch and end
        // the walk as failed.
        if ((m >= 0xFFC0 && m <= 0xFFCF) && m != 0xFFC4 && m != 0xFFC8 && m != 0xFFCC) {
            failed = !frame.read(storage, m);
            frame_read = frame_read || !failed;
        } else if (m == 0xFFC4) {
            failed = !huffman.read(storage);
        } else if (m == 0xFFD8) {
            // a repeated SOI is ignored
        } else if (m == 0xFFD9) {
            // A stream of tables alone (a TIFF's JPEGTables) ends here; whether it is an image the caller
            // tells by frame_read.
            storage->seek(begin);
            return;
        } else if (m == 0xFFDA) {
            failed = !scan.read(storage);
            more = false;
        } else if (m == 0xFFDB) {
            failed = !quantization.read(storage);
        } else if (m == 0xFFDD) {
            failed = !rst_read_jpeg_restart_interval(storage, restart);
        } else if (m >= 0xFFE0 && m <= 0xFFEF) {
            failed = !applications.read(storage, m);
        } else if (m >= 0xFFF0 && m <= 0xFFFD) {
            // The walk goes on after such a marker; a failure later on replaces this status.
            m_status = REC_UNKNOWN_ATTRIBUTE;
        } else if (m == 0xFFFE) {
            failed = !comment.read(storage);
        } else {
            failed = true;
        }
    }
    // The getters build and keep their arrays when first called, so they are asked only here,
    // after the loop has gathered every segment before the scan.
    if (failed) {
        m_status = INVALID_ATTRIBUTE;
    } else if (complete &&
               (!frame_read || !quantization.tables() || !huffman.dc_tables() || !huffman.ac_tables())) {
        // A scan without a frame header before it, or without its tables, has nothing to decode with.
        m_status = INVALID_ATTRIBUTE;
    }
    storage->seek(begin);
}

const RstHeader& RstReadJPEGHeader::rst_header() {
    m_header.width = frame.X;
    m_header.height = frame.Y;
    m_header.bits_per_sample = frame.P;
    m_header.samples_per_pixel = frame.Nf;
    m_header.sample_format = RstHeader::SAMPLE_UNSIGNED;
    m_header.coding = RstHeader::CODING_JPEG;
    m_header.colormap.reset();
    // Asked on request and not in the constructor: a virtual call during base construction would
    // not reach the derived class.
    m_header.color_type = color_type();
    return m_header;
}

RstJPEGOption* RstReadJPEGHeader::create_option(const RstJPEGOption* defaults) {
    RstJPEGTables set;
    const RstJPEGTables* fallback = defaults != nullptr ? defaults->tables.get() : nullptr;
    const auto q = quantization.tables();
    const auto dc = huffman.dc_tables();
    const auto ac = huffman.ac_tables();
    // Each array is taken as a whole: once the stream has its own, the fallback's slots of that
    // array are not merged in.
    if (q) {
        set.quantization = *q;
    } else if (fallback != nullptr) {
        set.quantization = fallback->quantization;
    }
    if (ac) {
        set.ac = *ac;
    } else if (fallback != nullptr) {
        set.ac = fallback->ac;
    }
    if (dc) {
        set.dc = *dc;
    } else if (fallback != nullptr) {
        set.dc = fallback->dc;
    }
    const RstColorType* type = color_type();
    if (type == nullptr && defaults != nullptr) {
        type = defaults->color_type;
    }
    auto* option = new (std::nothrow) RstJPEGOption(&set, type, 0, 0);
    if (option == nullptr) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstReadJPEGHeader::create_option()");
    }
    return option;
}

int RstReadJPEGHeader::adobe_transform() const {
    for (const auto& segment : applications.segments) {
        const std::vector<uint8_t>& p = segment->payload;
        // The flag follows 5 bytes of name, 2 of version and two flag words of 2 bytes, so its
        // index is 5 + 2 + 2 + 2 = 11 and the payload needs 12 bytes.
        if (segment->marker == 0xFFEE && p.size() >= 12 && std::memcmp(p.data(), "Adobe", 5) == 0) {
            return p[11];
        }
    }
    return -1;
}

bool RstReadJPEGHeader::has_jfif_segment() const {
    for (const auto& segment : applications.segments) {
        const std::vector<uint8_t>& p = segment->payload;
        // Five bytes are compared, so the zero that ends the name has to match too.
        if (segment->marker == 0xFFE0 && p.size() >= 5 && std::memcmp(p.data(), "JFIF", 5) == 0) {
            return true;
        }
    }
    return false;
}

// The order of the tests decides: with three components a JFIF segment outweighs an Adobe
// transform of 0, and the names count only when neither segment is there. Nf 3, no JFIF and
// transform 0 gives RGB; the same with transform 2 gives YCbCr.
const RstColorType* RstReadJPEGHeader::file_color_type() const {
    const int adobe = adobe_transform();
    switch (frame.Nf) {
    case 1:
        return RstColorType::gray();
    case 3: {
        if (has_jfif_segment()) {
            return RstColorType::ycbcr();
        }
        if (adobe >= 0) {
            return adobe == 0 ? RstColorType::rgb() : RstColorType::ycbcr();
        }
        const auto& c = frame.components;
        const bool named_rgb = c.size() == 3 && c[0].Ci == 'R' && c[1].Ci == 'G' && c[2].Ci == 'B';
        return named_rgb ? RstColorType::rgb() : RstColorType::ycbcr();
    }
    case 4:
        // Without an Adobe segment the value is -1, which also lands on CMYK.
        return adobe == 2 ? nullptr : RstColorType::cmyk();
    default:
        return nullptr;
    }
}
