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
        if (!maker) {
            pdf_writer::report(NOT_ENOUGH_MEMORY, kDestroy);
            return false;
        }
        // The resolution the page was written with, not the one read back: the page's size in points is
        // printed with two decimals, so a small side gives back a resolution a little off (72 pixels at
        // 830 dpi are 6.24 pt, read back as 829 dpi), and the page would change size and length.
        option.resolution = options[i].resolution;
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
        RstRootPtr held(page); // released also when a report leaves the loop
        while (page->write()) {
        }
        held.reset();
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
