#include "compactpdf/rst/pdf/RstLinearPageRewrite.h"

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

/// The one failure rule of the second pass, for every step of it (making a page reader, a canvas, a page
/// writer or a thumbnail reader, writing a page or a thumbnail): a step fails when it answers false or
/// reports a failure while it runs (the environment's last status falls to 0 or below), and a failed
/// step ends the pass, reported once. A step that reported why is not reported again; one that failed in
/// silence is reported here with status. A step that went through without a word leaves the last status
/// as it found it.
template <class Step> bool step_passed(Step step, int32_t status) {
    RstEnvironment* env = RstEnvironment::instance();
    const int32_t saved = env->exchange_status(RST_TRUE);
    const bool done = step();
    const int32_t found = env->last_status();
    if (found <= 0) {
        return false;
    }
    if (!done) {
        pdf_writer::report(status, kDestroy);
        return false;
    }
    if (found == RST_TRUE) {
        env->exchange_status(saved);
    }
    return true;
}

/// The status of a page the parser did not hand back: the cause it gave (below 0); the page beyond the
/// file's last when it read every page there was; otherwise data it could not read.
int32_t unread_page_status(int32_t parsed) {
    if (parsed < 0) {
        return parsed;
    }
    return parsed == RST_TRUE ? INVALID_PAGE_NUMBER : INVALID_DATA;
}

} // namespace

bool RstLinearPageRewrite::rewrite(InputStorage& input, RstWritePDFConvertLinearManager& writer,
                                   const std::vector<RstWritePDFPageOption>& options) {
    const std::vector<RstLinearPageRecord>& planned = writer.page_records();
    if (options.empty() || options.size() != planned.size()) {
        pdf_writer::report(INVALID_DATA, kDestroy);
        return false;
    }
    // The file is parsed once for the whole document, before any page is written: its page records,
    // page by page in order.
    std::vector<RstReadPDFToMRCCanvasImpl::ParsedPage> parsed;
    const int32_t parsedStatus =
        RstReadPDFToMRCCanvasImpl::read_pages(&input, static_cast<uint32_t>(options.size()), parsed);
    if (parsed.size() < options.size()) {
        pdf_writer::report(unread_page_status(parsedStatus), kDestroy);
        return false;
    }
    RstWritePDFMRCOption option(options[0].resolution, false, options[0].rotation);
    // The pages read back hold their images as the first pass coded them, and a coded image passes
    // through the page writer unchanged: nothing is reduced again. The writer's default reduction of 2
    // would only refuse a page 1 pixel wide or high, which the first pass wrote.
    option.jpeg.reduction = 1;
    for (size_t i = 0; i < options.size(); ++i) {
        RstRootPtr maker;
        const auto n = static_cast<uint32_t>(i + 1);
        if (!step_passed(
                [&] {
                    maker.reset(RstReadPDFToMRCCanvasImpl::create(&input, n, parsed[i]));
                    return maker.get() != nullptr;
                },
                NOT_ENOUGH_MEMORY)) {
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
        // The page writer takes the canvas over, also when it cannot be made.
        RstWritePDFMRC* pageWriter = nullptr;
        RstRootPtr page;
        if (!step_passed(
                [&] {
                    RstMRCCanvas* canvas = maker.get_as<RstReadPDFToMRCCanvasImpl>()->make();
                    pageWriter = canvas == nullptr
                                     ? nullptr
                                     : RstWritePDFMRC::create(canvas, &writer, nullptr, &option);
                    page.reset(pageWriter);
                    return pageWriter != nullptr;
                },
                NOT_ENOUGH_MEMORY)) {
            return false;
        }
        // The hint tables, written before the pages, hold the planned lengths.
        const int32_t start = writer.storage()->tell();
        if (!step_passed(
                [&] {
                    while (pageWriter->write()) {
                    }
                    page.reset();
                    return writer.is_page_done() && writer.storage()->tell() - start == planned[i].length;
                },
                INVALID_DATA)) {
            return false;
        }
    }
    // The thumbnails of the pages planned with one, in page order: every one of them must come, as the
    // thumbnail hint table already says where each lies.
    const std::vector<RstLinearThumbnailRecord>& thumbnails = writer.thumbnail_records();
    size_t written = 0;
    for (size_t k = 0; k < options.size(); ++k) {
        if (!planned[k].first_pass.has_thumbnail) {
            continue;
        }
        RstRootPtr maker;
        const auto n = static_cast<uint32_t>(k + 1);
        if (!step_passed(
                [&] {
                    maker.reset(RstReadPDFToMRCCanvasImpl::create(&input, n, std::move(parsed[k])));
                    return maker.get() != nullptr;
                },
                NOT_ENOUGH_MEMORY)) {
            return false;
        }
        // A planned thumbnail that the file does not hold, or one beyond the plan: the file is not the one
        // planned.
        RstRead* reader = nullptr;
        RstRootPtr thumbnail;
        if (!step_passed(
                [&] {
                    reader = maker.get_as<RstReadPDFToMRCCanvasImpl>()->thumbnail_code();
                    thumbnail.reset(reader);
                    return reader != nullptr && written < thumbnails.size();
                },
                INVALID_DATA)) {
            return false;
        }
        const int32_t start = writer.storage()->tell();
        if (!step_passed(
                [&] {
                    // The writer reads the thumbnail through and lets go of it.
                    thumbnail.hand_over();
                    return writer.add_thumbnail(reader) &&
                           writer.storage()->tell() - start == thumbnails[written].length;
                },
                INVALID_DATA)) {
            return false;
        }
        ++written;
    }
    if (written != thumbnails.size()) {
        pdf_writer::report(INVALID_DATA, kDestroy);
        return false;
    }
    return true;
}

void RstLinearPageRewrite::install() {
    RstWritePDFGetLinearInfoManager::set_page_rewriter(&RstLinearPageRewrite::rewrite);
}
