#include "compactpdf/rst/pdf/RstLinearPageRewrite.h"

#include "compactpdf/rst/formats/RstReadIMTHeader.h"
#include "compactpdf/rst/formats/RstReadIMTToMRCCanvas.h"
#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/OutputStorage.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/framework/RstRootPtr.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/mrc/RstMRCCanvas.h"
#include "compactpdf/rst/pdf/PdfReport_internal.h"
#include "compactpdf/rst/pdf/RstReadPDFToMRCCanvasImpl.h"
#include "compactpdf/rst/pdf/RstWritePDFConvertLinearManager.h"
#include "compactpdf/rst/pdf/RstWritePDFGetLinearInfoManager.h"
#include "compactpdf/rst/pdf/RstWritePDFMRC.h"
#include "compactpdf/rst/pdf/RstWritePDFMRCOption.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace {

const char* const kDestroy = "RstWritePDFGetLinearInfoManager::destroy()";

// The x and y resolution of the page whose records maker holds, as its page header gives them; false when
// the records cannot be read.
bool page_resolution(RstReadPDFToMRCCanvasImpl& maker, uint32_t* resolution) {
    InputStorage* records = maker.imt_storage();
    if (records == nullptr) {
        return false;
    }
    records->rewind();
    RstPrivateHeaderPtr<RstReadIMTHeader> imt(RstReadIMTToMRCCanvas::private_header(records));
    if (!imt || imt->status() != RST_TRUE) {
        return false;
    }
    resolution[0] = imt->x_resolution();
    resolution[1] = imt->y_resolution();
    return true;
}

} // namespace

bool RstLinearPageRewrite::rewrite(InputStorage& input, RstWritePDFConvertLinearManager& writer,
                                   const std::vector<RstWritePDFPageOption>& options) {
    if (options.empty()) {
        pdf_writer::report(INVALID_DATA, kDestroy);
        return false;
    }
    // The file is parsed once for the whole document: its page records, page by page in order.
    std::vector<RstReadPDFToMRCCanvasImpl::ParsedPage> parsed;
    const int32_t unread =
        RstReadPDFToMRCCanvasImpl::read_pages(&input, static_cast<uint32_t>(options.size()), parsed);
    RstWritePDFMRCOption option(options[0].resolution, false, options[0].rotation);
    const std::vector<RstLinearPageRecord>& planned = writer.page_records();
    for (size_t i = 0; i < options.size(); ++i) {
        if (i >= parsed.size()) {
            // The page the parser could not read (after the first, its status as the page reader
            // reports it).
            if (i > 0 && unread != RST_TRUE && unread != 0) {
                RstEnvironment::instance()->report(nullptr, unread, "RstReadPDFToMRCCanvasImpl::initiate()");
            }
            pdf_writer::report(NOT_ENOUGH_MEMORY, kDestroy);
            return false;
        }
        RstRootPtr maker(RstReadPDFToMRCCanvasImpl::create(&input, static_cast<uint32_t>(i + 1), parsed[i]));
        uint32_t resolution[2] = {0, 0};
        if (!maker || !page_resolution(*maker.get_as<RstReadPDFToMRCCanvasImpl>(), resolution)) {
            pdf_writer::report(NOT_ENOUGH_MEMORY, kDestroy);
            return false;
        }
        if (resolution[0] != resolution[1]) {
            pdf_writer::report(INVALID_DATA, kDestroy);
            return false;
        }
        option.resolution = static_cast<int>(resolution[0]);
        option.set_rotation(options[i].rotation);
        option.x_offset = options[i].x_offset;
        option.y_offset = options[i].y_offset;
        option.page_width = options[i].page_width;
        option.page_height = options[i].page_height;
        RstMRCCanvas* canvas = maker.get_as<RstReadPDFToMRCCanvasImpl>()->make();
        RstWritePDFMRC* page =
            canvas == nullptr ? nullptr : RstWritePDFMRC::create(canvas, &writer, nullptr, &option);
        if (page == nullptr) {
            pdf_writer::report(NOT_ENOUGH_MEMORY, kDestroy);
            return false;
        }
        const int32_t start = writer.storage()->tell();
        while (page->write()) {
        }
        page->release();
        // The hint tables, written before the pages, hold the planned lengths.
        if (i >= planned.size() || writer.storage()->tell() - start != planned[i].length) {
            pdf_writer::report(INVALID_DATA, kDestroy);
            return false;
        }
    }
    size_t written = 0;
    const std::vector<RstLinearThumbnailRecord>& thumbnails = writer.thumbnail_records();
    for (size_t k = 1; k <= options.size(); ++k) {
        RstRootPtr maker(
            RstReadPDFToMRCCanvasImpl::create(&input, static_cast<uint32_t>(k), std::move(parsed[k - 1])));
        if (!maker) {
            continue;
        }
        if (RstRead* thumbnail = maker.get_as<RstReadPDFToMRCCanvasImpl>()->thumbnail_code()) {
            const int32_t start = writer.storage()->tell();
            writer.add_thumbnail(thumbnail);
            if (written >= thumbnails.size() ||
                writer.storage()->tell() - start != thumbnails[written].length) {
                pdf_writer::report(INVALID_DATA, kDestroy);
                return false;
            }
            ++written;
        }
    }
    return true;
}

void RstLinearPageRewrite::install() {
    RstWritePDFGetLinearInfoManager::set_page_rewriter(&RstLinearPageRewrite::rewrite);
}
