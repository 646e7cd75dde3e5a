#include "compactpdf/rst/formats/RstReadPNGHeader.h"
#include "compactpdf/rst/formats/Formats_internal.h"
#include "compactpdf/rst/formats/PngCalls_internal.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstColormap.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>
#include <vector>

namespace {

using rst_formats_internal::report;

/// deflate expands by at most 1032 to 1 (RFC 1951 stored and run-length limits); with the margin below,
/// a file whose rows could not come from its bytes is refused before any row buffer is made.
constexpr double kMaxInflateRatio = 1100;
constexpr double kInflateSlack = 1 << 16;

} // namespace

RstReadPNGHeader::RstReadPNGInfo::RstReadPNGInfo(InputStorage* storage)
    : m_window(new (std::nothrow) NestedInputStorage(storage)) {
    if (!m_window) {
        m_status = NOT_ENOUGH_MEMORY;
        return;
    }
    set_up();
}

RstReadPNGHeader::RstReadPNGInfo::~RstReadPNGInfo() {
    destroy_png();
}

void RstReadPNGHeader::RstReadPNGInfo::destroy_png() {
    if (m_png != nullptr)
        png_destroy_read_struct(&m_png, m_info != nullptr ? &m_info : nullptr, nullptr);
    m_png = nullptr;
    m_info = nullptr;
}

int32_t RstReadPNGHeader::RstReadPNGInfo::read_data(void* self, unsigned char* out, int32_t n) {
    auto* info = static_cast<RstReadPNGInfo*>(self);
    const int32_t got = info->m_window->read(out, n);
    // libpng takes a short read for an error of its own (it jumps back); the status says why.
    if (got < n)
        info->m_status = IO_ERROR;
    return got;
}

void RstReadPNGHeader::RstReadPNGInfo::set_up() {
    m_status = RST_TRUE;
    if (sd_png_create(&m_png, &m_info, &m_source) == 0) {
        m_status = NOT_ENOUGH_MEMORY;
        return;
    }
    // Every row comes from the file's compressed bytes: a size that they cannot fill is refused.
    const double maxStored = static_cast<double>(m_window->size()) * kMaxInflateRatio + kInflateSlack;
    const int64_t fileBytes = m_window->size();
    const int result = sd_png_read_header(m_png, m_info, &m_storedDepth, maxStored,
                                          fileBytes > 0 ? static_cast<size_t>(fileBytes) : 0);
    // A header cut short is "not PNG" like a damaged one; a cut in the set-up stays a short read.
    if (result != 1 && (result == UNKNOWN_FORMAT || m_status == RST_TRUE))
        m_status = result;
}

bool RstReadPNGHeader::RstReadPNGInfo::restart() {
    destroy_png();
    if (!m_window->rewind()) {
        m_status = IO_ERROR;
        return false;
    }
    set_up();
    return m_status == RST_TRUE;
}

bool RstReadPNGHeader::RstReadPNGInfo::interlaced() const {
    return png_get_interlace_type(m_png, m_info) != PNG_INTERLACE_NONE;
}

bool RstReadPNGHeader::RstReadPNGInfo::palette() const {
    return png_get_color_type(m_png, m_info) == PNG_COLOR_TYPE_PALETTE;
}

int32_t RstReadPNGHeader::RstReadPNGInfo::height() const {
    return static_cast<int32_t>(png_get_image_height(m_png, m_info));
}

int32_t RstReadPNGHeader::RstReadPNGInfo::row_bytes() const {
    const size_t n = png_get_rowbytes(m_png, m_info);
    return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

void RstReadPNGHeader::RstReadPNGInfo::rst_header(RstHeader& out) const {
    out = RstHeader();
    out.width = static_cast<int32_t>(png_get_image_width(m_png, m_info));
    out.height = static_cast<int32_t>(png_get_image_height(m_png, m_info));
    out.bits_per_sample = png_get_bit_depth(m_png, m_info);
    out.samples_per_pixel = png_get_channels(m_png, m_info);
    out.sample_format = RstHeader::SAMPLE_UNSIGNED;
    out.coding = RstHeader::CODING_PNG;
    const int colourType = png_get_color_type(m_png, m_info);
    const bool grey = (colourType & PNG_COLOR_MASK_COLOR) == 0;
    out.color_type = grey ? RstColorType::gray() : RstColorType::rgb();
    if (colourType != PNG_COLOR_TYPE_PALETTE)
        return;
    png_colorp palette = nullptr;
    int count = 0;
    if (png_get_PLTE(m_png, m_info, &palette, &count) == 0)
        count = 0;
    // Every index the stored bit depth can hold gets an entry: those past the file's palette are black.
    const int entries = 1 << (m_storedDepth < 8 ? m_storedDepth : 8);
    std::vector<uint8_t> table(static_cast<size_t>(entries) * 3, 0);
    for (int i = 0; i < count && i < entries; ++i) {
        table[static_cast<size_t>(i) * 3] = palette[i].red;
        table[static_cast<size_t>(i) * 3 + 1] = palette[i].green;
        table[static_cast<size_t>(i) * 3 + 2] = palette[i].blue;
    }
    auto* map = new (std::nothrow) RstColormap(8, 3, entries, table.data());
    if (map == nullptr) {
        report(NOT_ENOUGH_MEMORY, "RstReadPNGHeader::RstReadPNGInfo::rst_header()");
        return;
    }
    out.colormap = RstCountedHandle<RstColormap>(map);
}

void RstReadPNGHeader::RstReadPNGInfo::resolution(int32_t& x, int32_t& y) const {
    x = 0;
    y = 0;
    png_uint_32 px = 0, py = 0;
    int unit = 0;
    if (png_get_pHYs(m_png, m_info, &px, &py, &unit) == 0 || unit != PNG_RESOLUTION_METER)
        return;
    // pixels per metre x 0.0254, rounded half up, in integers: (p x 254 + 5000) / 10000.
    x = static_cast<int32_t>((int64_t{px} * 254 + 5000) / 10000);
    y = static_cast<int32_t>((int64_t{py} * 254 + 5000) / 10000);
}

RstReadPNGHeader::RstReadPNGHeader(InputStorage* storage) {
    auto* info = new (std::nothrow) RstReadPNGInfo(storage);
    if (info == nullptr) {
        report(NOT_ENOUGH_MEMORY, "RstReadPNGHeader::RstReadPNGHeader()");
        return;
    }
    m_info = RstCountedHandle<RstReadPNGInfo>(info);
}
