/*
 * Hands the readers, decoders and colour types of the upper folders to the lower ones that call
 * them through hooks. install() does all of it under one once-flag, and the IMT hooks go down as a
 * table of three functions: a canvas reader, a thumbnail reader and a record summary.
 */
#include "compactpdf/rst/formats/RstFormatServices.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/formats/RstByteDecode.h"
#include "compactpdf/rst/formats/RstReadIMTHeader.h"
#include "compactpdf/rst/formats/RstReadIMTThumb.h"
#include "compactpdf/rst/formats/RstReadIMTToMRCCanvas.h"
#include "compactpdf/rst/formats/RstReadLZW23.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/mrc/RstComposeMRCCanvas.h"
#include "compactpdf/rst/pdf/RstLinearPageRewrite.h"
#include "compactpdf/rst/pdf/RstReadPDFToMRCCanvasImpl.h"
#include "compactpdf/rst/tiff/RstReadExif.h"
#include "compactpdf/rst/tiff/RstUnPackBits.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Parses the records once and copies the page size, resolution and object list out of the header,
// which is released on return. When the header is missing or its status is not RST_TRUE, out is
// left untouched.
bool summarise_imt_records(InputStorage* records, RstReadPDFToMRCCanvasImpl::RecordsSummary& out) {
    RstPrivateHeaderPtr<RstReadIMTHeader> imt(RstReadIMTToMRCCanvas::private_header(records));
    if (!imt || imt->status() != RST_TRUE) {
        return false;
    }
    out.page_width = imt->page_width();
    out.page_height = imt->page_height();
    out.x_resolution = imt->x_resolution();
    out.y_resolution = imt->y_resolution();
    // A summary that is filled again must not keep the objects of an earlier stream.
    out.objects.clear();
    for (const RstIMSRecord& record : imt->records()) {
        out.objects.push_back({record.kind(), record.header});
    }
    return true;
}

// The IMT readers for the PDF page reader, which sits below this folder.
const RstReadPDFToMRCCanvasImpl::RecordReaders kImtReaders{
    [](InputStorage* records, InputStorage* data, const std::shared_ptr<const std::vector<uint8_t>>& bytes)
        -> RstMRCCanvas* { return RstReadIMTToMRCCanvas::create(records, data, nullptr, bytes); },
    [](InputStorage* records, InputStorage* data) -> RstRead* {
        return RstReadIMTThumb::create(records, data, nullptr);
    },
    &summarise_imt_records,
};

} // namespace

void RstFormatServices::install() {
    // Every probe and reader factory calls this: the services are handed down once, and the tables they
    // go into are only read afterwards, so probes running at once on several threads never write them.
    static std::once_flag once;
    // A thread that arrives while another is still installing waits here until that call has
    // finished, so nobody goes on to probe with half the services in place.
    std::call_once(once, [] {
        RstColorType::install_in_stage_adapters();
        RstReadExifJPEG::install_in_jpeg_probe();
        RstReadLZW23::install_in_tiff_reader();
        // The canvas composer looks decoders up by coding, so each coding gets its own factory;
        // the lambdas capture nothing and hold no state.
        RstComposeMRCCanvas::set_decoder(RstHeader::CODING_SUN_RLE, [](RstRead* coded) -> RstRead* {
            return RstByteDecode::create(coded);
        });
        RstComposeMRCCanvas::set_decoder(RstHeader::CODING_PACKBITS, [](RstRead* coded) -> RstRead* {
            return RstUnPackBits::create(coded);
        });
        RstLinearPageRewrite::install();
        // The table is passed by address, which stays valid because it is a namespace-scope
        // constant and not a local.
        RstReadPDFToMRCCanvasImpl::set_record_readers(&kImtReaders);
    });
}
