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
    const int32_t height = m_info->height();
    const size_t rowBytes = static_cast<size_t>(m_info->row_bytes());
    std::vector<png_bytep> pointers;
    try {
        m_rows.assign(static_cast<size_t>(height), std::vector<uint8_t>(rowBytes));
        pointers.reserve(m_rows.size());
    } catch (const std::bad_alloc&) {
        m_rows.clear();
        report(NOT_ENOUGH_MEMORY, "RstReadPNGInterlaced::initiate()");
        return false;
    }
    for (std::vector<uint8_t>& row : m_rows)
        pointers.push_back(row.data());
    if (m_info->status() != RST_TRUE || sd_png_read_image(m_info->png(), pointers.data()) == 0) {
        // Passes after the first fill every row: a partly decoded image has no row to trust.
        m_info->set_status(INVALID_CODE);
        m_rows.clear();
        report(INVALID_CODE,
               "RstReadPNGInterlaced::RstReadPNGInterlaced() - maybe decode-error or IO-error.");
        return false;
    }
    return true;
}

int RstReadPNGInterlaced::read(uint8_t* line) {
    if (static_cast<size_t>(m_row) >= m_rows.size())
        return 0;
    const std::vector<uint8_t>& row = m_rows[static_cast<size_t>(m_row)];
    std::memcpy(line, row.data(), row.size());
    ++m_row;
    return static_cast<int>(row.size());
}
