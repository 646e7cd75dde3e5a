/*
 * Decodes the whole image into one buffer when the reader is initiated and then serves rows as
 * copies out of it. The libpng state is shared with the probe header and is used up by that one
 * decode, so initiate() has to succeed before read() has rows to give. Going back to the first row
 * needs only the row counter, not libpng.
 */
#include "compactpdf/rst/formats/RstReadPNGInterlaced.h"
#include "compactpdf/rst/formats/Formats_internal.h"
#include "compactpdf/rst/formats/PngCalls_internal.h"

#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstRootPtr.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <cstring>
#include <new>

namespace {
using rst_formats_internal::report;
} // namespace

RstReadPNGInterlaced* RstReadPNGInterlaced::create(InputStorage* storage, const RstReadPNGHeader* header) {
    if (storage == nullptr || storage->bad() || header == nullptr || header->status() != RST_TRUE) {
        report(INVALID_PARAM, "RstReadPNGInterlaced::create()");
        return nullptr;
    }
    RstRootPtr node(new (std::nothrow) RstReadPNGInterlaced(storage, *header));
    return rst_create_end_owned<RstReadPNGInterlaced>(node);
}

bool RstReadPNGInterlaced::initiate() {
    const size_t height = static_cast<size_t>(m_info->height());
    const size_t rowBytes = static_cast<size_t>(m_info->row_bytes());
    m_rowBytes = rowBytes;
    std::vector<png_bytep> pointers;
    try {
        m_image.assign(height * rowBytes, 0);
        pointers.resize(height);
    } catch (const std::bad_alloc&) {
        m_image.clear();
        report(NOT_ENOUGH_MEMORY, "RstReadPNGInterlaced::initiate()");
        return false;
    }
    // Later passes add pixels to rows that earlier ones began, so libpng needs every row address
    // at once. With 100-byte rows, row 3 starts at offset 300.
    for (size_t y = 0; y < height; ++y)
        pointers[y] = m_image.data() + y * rowBytes;
    if (m_info->status() != RST_TRUE || sd_png_read_image(m_info->png(), pointers.data()) == 0) {
        // Passes after the first fill every row: a partly decoded image has no row to trust.
        m_info->set_status(INVALID_CODE);
        // With an empty buffer, read() returns 0 from its first call.
        m_image.clear();
        report(INVALID_CODE,
               "RstReadPNGInterlaced::RstReadPNGInterlaced() - maybe decode-error or IO-error.");
        return false;
    }
    return true;
}

int RstReadPNGInterlaced::read(uint8_t* line) {
    const size_t at = static_cast<size_t>(m_row) * m_rowBytes;
    // Ten rows of 100 bytes end at offset 1000, which is also the buffer's size, so the eleventh
    // call returns 0.
    if (at >= m_image.size())
        return 0;
    std::memcpy(line, m_image.data() + at, m_rowBytes);
    ++m_row;
    return static_cast<int>(m_rowBytes);
}
