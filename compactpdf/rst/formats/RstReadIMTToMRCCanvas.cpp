/*
 * Parses a page's record stream into a header and has the shared conversion build the canvas from
 * it. A caller can parse once with private_header and pass the result to create, or pass null and
 * let create parse and discard a header of its own.
 */
#include "compactpdf/rst/formats/RstReadIMTToMRCCanvas.h"
#include "compactpdf/rst/formats/Formats_internal.h"

#include "compactpdf/rst/formats/RstReadIMSToMRCCanvasCore.h"
#include "compactpdf/rst/formats/RstReadIMTHeader.h"
#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

namespace {
using rst_formats_internal::report;
} // namespace

RstReadIMTHeader* RstReadIMTToMRCCanvas::private_header(InputStorage* records) {
    const char* const text = "RstReadIMTToMRCCanvas::private_header()";
    if (records == nullptr || records->bad()) {
        report(INVALID_PARAM, text);
        return nullptr;
    }
    // The constructor runs the whole parse, so the status read below is already final.
    RstPrivateHeaderPtr<RstReadIMTHeader> header(new (std::nothrow) RstReadIMTHeader(records));
    if (!header) {
        report(NOT_ENOUGH_MEMORY, text);
        return nullptr;
    }
    const int32_t status = header->status();
    // Tests for any positive status, not just 1, so a header with status 13 is still handed over.
    if (status > 0)
        return header.hand_over(); // 13 was reported where the field was met
    // A stream that is cut short is therefore reported twice when create() probes: first with its
    // own status here, then as UNKNOWN_FORMAT there.
    if (status != UNKNOWN_FORMAT)
        report(status, header->failure_text().c_str());
    return nullptr;
}

RstMRCCanvas* RstReadIMTToMRCCanvas::create(InputStorage* records, InputStorage* data,
                                            const RstReadIMTHeader* header,
                                            const RstReadIMSToMRCCanvasCore::SharedBytes& bytes) {
    const char* const text = "RstReadIMTToMRCCanvas::create()";
    if (records == nullptr || records->bad() || data == nullptr || data->bad()) {
        report(INVALID_PARAM, text);
        return nullptr;
    }
    if (header != nullptr)
        return RstReadIMSToMRCCanvasCore::convert_to_canvas(data, *header, bytes);
    // Owns the parsed header only until this function returns.
    RstPrivateHeaderPtr<RstReadIMTHeader> probed(private_header(records));
    if (!probed) {
        report(UNKNOWN_FORMAT, text);
        return nullptr;
    }
    return RstReadIMSToMRCCanvasCore::convert_to_canvas(data, *probed, bytes);
}
