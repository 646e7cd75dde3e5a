/*
 * Probes a PNG header and chooses between the interlaced and the non-interlaced reader, and
 * answers header and line-size queries from the PNG info. Parsing happens in private_header(),
 * which create() calls only when it is given no header.
 */
#include "compactpdf/rst/formats/RstReadPNG.h"
#include "compactpdf/rst/formats/Formats_internal.h"

#include "compactpdf/rst/formats/RstReadPNGInterlaced.h"
#include "compactpdf/rst/formats/RstReadPNGNonInterlaced.h"
#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

namespace {
using rst_formats_internal::report;
} // namespace

RstReadPNGHeader* RstReadPNG::private_header(InputStorage* storage) {
    const char* const text = "RstReadPNG";
    if (storage == nullptr || storage->bad()) {
        report(INVALID_PARAM, text);
        return nullptr;
    }
    RstPrivateHeaderPtr<RstReadPNGHeader> header(new (std::nothrow) RstReadPNGHeader(storage));
    if (!header) {
        report(NOT_ENOUGH_MEMORY, text);
        return nullptr;
    }
    const int32_t status = header->status();
    if (status == RST_TRUE)
        return header.hand_over();
    // A stream that is not recognised gives null without a report here; create() adds
    // UNKNOWN_FORMAT for a null of any cause.
    if (status != UNKNOWN_FORMAT)
        report(status, text);
    return nullptr;
}

RstRead* RstReadPNG::create(InputStorage* storage, const RstReadPNGHeader* header) {
    const char* const text = "RstReadPNG::create()";
    if (storage == nullptr || storage->bad()) {
        report(INVALID_PARAM, text);
        return nullptr;
    }
    // Declared outside the branch so that a header parsed here stays alive through the create call
    // at the end, which receives it as a plain pointer.
    RstPrivateHeaderPtr<RstReadPNGHeader> probed;
    if (header == nullptr) {
        probed.reset(private_header(storage));
        if (!probed) {
            report(UNKNOWN_FORMAT, text);
            return nullptr;
        }
        header = probed.get();
    }
    // A header without info counts as non-interlaced and goes to that reader.
    if (header->info() && header->info()->interlaced())
        return RstReadPNGInterlaced::create(storage, header);
    return RstReadPNGNonInterlaced::create(storage, header);
}

void RstReadPNG::header(RstHeader& out) {
    m_info->rst_header(out);
    // Set after rst_header() has filled out, so the coding is raw whatever was written there: the
    // rows delivered are already decompressed.
    out.coding = RstHeader::CODING_RAW;
}

int RstReadPNG::line_bytes() {
    return m_info->row_bytes();
}
