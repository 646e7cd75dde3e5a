/*
 * Complements the first byte of each three-byte pixel in place as lines are pulled through. The
 * factory admits just the layout that this loop can walk and records the reader's line length,
 * against which read checks what the source delivers.
 */
#include "compactpdf/rst/colour/RstConvertLabToiLab.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

namespace {
constexpr const char* kConvertLabToiLabCreateText = "RstConvertLabToiLab::create()";
} // namespace

RstRoot* RstConvertLabToiLab::create(RstRoot* input) {
    RstCreateGuard guard(input);
    auto* reader = dynamic_cast<RstRead*>(input);
    if (reader == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kConvertLabToiLabCreateText);
        return nullptr;
    }
    const RstHeader h(reader);
    // The null test on color_type must stay ahead of the is_lab call made through it.
    if (h.bits_per_sample != 8 || h.samples_per_pixel != 3 || h.sample_format != RstHeader::SAMPLE_UNSIGNED ||
        h.coding != RstHeader::CODING_RAW || h.color_type == nullptr || !h.color_type->is_lab() ||
        h.colormap) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, kConvertLabToiLabCreateText);
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstConvertLabToiLab(reader, reader->line_bytes()), guard);
}

void RstConvertLabToiLab::header(RstHeader& out) {
    out = RstHeader(source());
}

int RstConvertLabToiLab::read(uint8_t* line) {
    // The source writes straight into the caller's buffer, so no separate line is held; on a
    // length mismatch the bytes stay uninverted.
    if (source()->read(line) != m_lineBytes) {
        return 0;
    }
    for (int i = 0; i < m_lineBytes; i += 3) {
        // An L of 200 becomes 55, and applying the stage twice restores 200.
        line[i] = static_cast<uint8_t>(255 - line[i]);
    }
    return m_lineBytes;
}
