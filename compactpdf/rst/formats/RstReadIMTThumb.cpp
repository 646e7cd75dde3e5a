/*
 * Opens a reader for a page's thumbnail from two storages, one holding the records and one the
 * image data. The records are parsed only if the caller brings no header.
 */
#include "compactpdf/rst/formats/RstReadIMTThumb.h"
#include "compactpdf/rst/formats/Formats_internal.h"

#include "compactpdf/rst/formats/RstReadIMSThumbCore.h"
#include "compactpdf/rst/formats/RstReadIMTHeader.h"
#include "compactpdf/rst/formats/RstReadIMTToMRCCanvas.h"
#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"
#include "compactpdf/rst/framework/RstStatus.h"

namespace {
using rst_formats_internal::report;
} // namespace

RstRead* RstReadIMTThumb::create(InputStorage* records, InputStorage* data, const RstReadIMTHeader* header) {
    const char* const text = "RstReadIMTThumb::create()";
    if (records == nullptr || records->bad() || data == nullptr || data->bad()) {
        report(INVALID_PARAM, text);
        return nullptr;
    }
    // A given header makes parsing unnecessary, yet records must still have passed the check
    // above.
    if (header != nullptr)
        return RstReadIMSThumbCore::create_thumbnail_reader(data, *header);
    RstPrivateHeaderPtr<RstReadIMTHeader> probed(RstReadIMTToMRCCanvas::private_header(records));
    // The probe may already have reported its own cause, in which case this report comes second.
    if (!probed) {
        report(UNKNOWN_FORMAT, text);
        return nullptr;
    }
    return RstReadIMSThumbCore::create_thumbnail_reader(data, *probed);
}
