/*
 * Decodes each row straight into the caller's buffer, keeping no image data of its own. A decoding
 * failure is recorded in the shared libpng state, and from then on read() fills the rows itself
 * until reset() rebuilds that state.
 */
#include "compactpdf/rst/formats/RstReadPNGNonInterlaced.h"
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

RstReadPNGNonInterlaced* RstReadPNGNonInterlaced::create(InputStorage* storage,
                                                         const RstReadPNGHeader* header) {
    if (storage == nullptr || storage->bad() || header == nullptr || header->status() != RST_TRUE) {
        report(INVALID_PARAM, "RstReadPNGNonInterlaced::create()");
        return nullptr;
    }
    RstRootPtr node(new (std::nothrow) RstReadPNGNonInterlaced(storage, *header));
    return rst_create_end_owned<RstReadPNGNonInterlaced>(node);
}

void RstReadPNGNonInterlaced::fill_undecoded(uint8_t* line) {
    // White: 255 grey and RGB, 1 for 1-bit grey; index 0 for a palette.
    std::memset(line, m_info->palette() ? 0x00 : 0xFF, static_cast<size_t>(line_bytes()));
}

int RstReadPNGNonInterlaced::read(uint8_t* line) {
    if (m_row >= m_info->height())
        return 0;
    // Counted before decoding, so that a failed row uses up its place and the image still has its
    // full height.
    ++m_row;
    if (m_info->status() == RST_TRUE && sd_png_read_row(m_info->png(), line) == 0)
        m_info->set_status(INVALID_CODE);
    if (m_info->status() != RST_TRUE) {
        fill_undecoded(line);
        report(REC_INVALID_CODE, "RstReadPNGNonInterlaced::read()");
    }
    return line_bytes();
}

void RstReadPNGNonInterlaced::reset() {
    m_row = 0;
    // libpng only reads forward, so the counter alone cannot rewind. A failed restart stays in the
    // status, and the next read() fills and reports its row.
    m_info->restart();
}
