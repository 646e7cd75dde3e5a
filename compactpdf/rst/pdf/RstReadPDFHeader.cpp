/*
 * Describes PDF pages without decoding their images. The first header of a file reads the document
 * information, and the headers made from it by next() share that through one shared_ptr, so the
 * document part is parsed once for the chain. Each header then reads its own page through a
 * records-only maker and sums up the images in one raster header. Construction reads nothing:
 * initialize() must succeed before document() is used, since that dereferences the shared
 * information.
 */
#include "compactpdf/rst/pdf/RstReadPDFHeader.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/Namable.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstImageFormat.h"
#include "compactpdf/rst/framework/RstMutexLock.h"
#include "compactpdf/rst/framework/RstRootPtr.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/pdf/RstPDFDocumentText_internal.h"
#include "compactpdf/rst/pdf/RstPDFPageRecords_internal.h"
#include "compactpdf/rst/pdf/RstPDFParserCalls_internal.h"
#include "compactpdf/rst/pdf/RstReadPDF.h"
#include "compactpdf/rst/pdf/RstReadPDFToMRCCanvasImpl.h"

#include <algorithm>
#include <climits>
#include <new>
#include <utility>

RstReadPDFHeader::RstReadPDFHeader(InputStorage* storage, uint32_t n,
                                   std::shared_ptr<RstReadPDFDocumentInfo> info)
    : m_page(n), m_storage(storage), m_info(std::move(info)) {}

RstReadPDFHeader::~RstReadPDFHeader() = default;

bool RstReadPDFHeader::initialize() {
    if (!m_info && !read_document()) {
        return false;
    }
    // Page 0 must be noted before it is replaced, as read_page() needs a real page number.
    const bool all = m_page == 0;
    if (all) {
        m_page = 1;
    }
    // This bound matters when the information was handed in, because read_document() and its own
    // check were then skipped.
    if (m_page > m_info->page_count || !read_page()) {
        return false;
    }
    if (all) {
        // The empty body is enough, as next() makes and keeps each following header. With three
        // pages the loop builds 2 and 3 and then meets null. It also stops at a page that cannot
        // be read, and this header still succeeds.
        for (RstReadPDFHeader* h = this; h != nullptr; h = h->next()) {
        }
    }
    return true;
}

int32_t RstReadPDFHeader::document_page_count(InputStorage* storage) {
    using namespace rst_pdf_read;
    // A null storage passes through the cast as null, gives an empty path and so returns -1.
    auto* named = dynamic_cast<Namable*>(storage);
    const std::string path = named != nullptr ? named->name() : std::string();
    if (path.empty()) {
        return -1;
    }
    DocumentSummary summary;
    RstMutexLock lock(parser_lock());
    if (pdf_parse_open(path) != 0) {
        return -1;
    }
    const int read = pdf_parse_document(summary);
    // The parser is closed before either code is judged, so a document that cannot be read does
    // not leave the shared parser open.
    const int closed = pdf_parse_close();
    if (read != 0 || closed != 0 || summary.page_count > static_cast<uint32_t>(INT32_MAX)) {
        return -1;
    }
    return static_cast<int32_t>(summary.page_count);
}

bool RstReadPDFHeader::read_document() {
    using namespace rst_pdf_read;
    auto* named = dynamic_cast<Namable*>(m_storage);
    const std::string path = named != nullptr ? named->name() : std::string();
    if (path.empty()) {
        return false;
    }
    DocumentSummary summary;
    {
        RstMutexLock lock(parser_lock());
        if (pdf_parse_open(path) != 0) {
            return false;
        }
        const int read = pdf_parse_document(summary);
        const int closed = pdf_parse_close();
        // The read code is judged first: a document that cannot be read fails silently, and only a
        // failed close after a good read is reported.
        if (read != 0) {
            return false;
        }
        if (closed != 0) {
            RstEnvironment::instance()->report(nullptr, RST_FALSE, "RstReadPDFHeader::initialize()");
            return false;
        }
    }
    const uint32_t wanted = m_page == 0 ? 1 : m_page;
    if (summary.page_count < wanted) {
        return false;
    }
    std::shared_ptr<RstReadPDFDocumentInfo> info(new (std::nothrow) RstReadPDFDocumentInfo);
    if (!info) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "RstReadPDFHeader::initialize()");
        return false;
    }
    info->page_count = summary.page_count;
    // The parser gives major x 10 + minor, and the information holds ten times that: version 1.4
    // comes as 14 and is kept as 140.
    info->version = 10 * summary.version;
    info->title = document_text(summary.title);
    info->author = document_text(summary.author);
    info->subject = document_text(summary.subject);
    info->keywords = document_text(summary.keywords);
    info->creator = document_text(summary.creator);
    info->producer = document_text(summary.producer);
    info->modification_date = document_text(summary.modification_date);
    info->creation_date = document_text(summary.creation_date);
    // Set last, so that the failures above leave m_info null.
    m_info = std::move(info);
    return true;
}

bool RstReadPDFHeader::read_page() {
    // The header needs what the records tell, not the pixels: the page's images are decoded once, by
    // the page's reader.
    RstRootPtr maker(RstReadPDFToMRCCanvasImpl::create_records_only(m_storage, m_page));
    if (!maker) {
        return false;
    }
    auto* impl = maker.get_as<RstReadPDFToMRCCanvasImpl>();
    m_rotation = impl->rotation();
    m_pageWidth = impl->page_width();
    m_pageHeight = impl->page_height();
    // The raster is the part of the content that the page box shows (RstReadPDF::create crops it).
    const RstReadPDFToMRCCanvasImpl::Shown& shown = impl->shown();
    // Content that starts before the box's edge is cropped there, so its offset becomes 0: -10
    // gives 0, while 15 stays 15.
    m_contentLeft = shown.whole ? impl->content_left() : std::max(impl->content_left(), 0);
    m_contentTop = shown.whole ? impl->content_top() : std::max(impl->content_top(), 0);
    m_invisibleText = impl->invisible_text() > 0;
    RstReadPDFToMRCCanvasImpl::RecordsSummary imt;
    if (!impl->summary(imt)) {
        return false;
    }
    m_xResolution = imt.x_resolution;
    m_yResolution = imt.y_resolution;
    // The fields start from a fresh header, because the loop below compares the images with what
    // it already holds.
    m_header = RstHeader();
    m_header.width = shown.whole ? static_cast<int32_t>(imt.page_width) : shown.width;
    m_header.height = shown.whole ? static_cast<int32_t>(imt.page_height) : shown.height;
    m_header.sample_format = RstHeader::SAMPLE_UNSIGNED;

    // The summary of the page's images: the deepest and widest of them, coding 22 when there are several.
    const auto& objects = imt.objects;
    if (objects.empty()) {
        // A page that paints nothing is read as white grey.
        m_header.coding = RstHeader::CODING_RAW;
        m_header.bits_per_sample = 8;
        m_header.samples_per_pixel = 1;
        m_header.color_type = RstColorType::gray();
        return true;
    }
    // A single object passes on its own header whatever its kind, sample format included; with
    // several objects the format stays unsigned.
    if (objects.size() == 1) {
        const RstHeader& h = objects.front().header;
        m_header.coding = h.coding;
        m_header.bits_per_sample = h.bits_per_sample;
        m_header.samples_per_pixel = h.samples_per_pixel;
        m_header.sample_format = h.sample_format;
        m_header.color_type = h.color_type;
        return true;
    }
    int counted = 0;
    for (const RstReadPDFToMRCCanvasImpl::RecordsSummary::Object& r : objects) {
        const uint32_t kind = r.kind;
        // A mask counts as an image but gives no depth or colour, so one image with its mask
        // reaches a count of 2 and gets coding 22.
        if (kind == rst_pdf_read::kMaskOfNext) {
            ++counted;
            continue;
        }
        // Other kinds, such as thumbnails, are not counted: an image and a thumbnail leave the
        // count at 1 and keep the image's coding.
        if (kind != rst_pdf_read::kImage && kind != rst_pdf_read::kStencil &&
            kind != rst_pdf_read::kBilevel) {
            continue;
        }
        const RstHeader& h = r.header;
        if (counted++ == 0) {
            m_header.bits_per_sample = h.bits_per_sample;
            m_header.samples_per_pixel = h.samples_per_pixel;
            m_header.color_type = h.color_type;
            m_header.coding = h.coding;
            continue;
        }
        // Depth and sample count rise separately, and the colour type follows the last image that
        // raised either. After 8 bits x 1 sample, an image of 8 x 3 brings its colour type; a
        // later 1 x 1 changes nothing.
        bool raised = false;
        if (h.bits_per_sample > m_header.bits_per_sample) {
            m_header.bits_per_sample = h.bits_per_sample;
            raised = true;
        }
        if (h.samples_per_pixel > m_header.samples_per_pixel) {
            m_header.samples_per_pixel = h.samples_per_pixel;
            raised = true;
        }
        if (raised) {
            m_header.color_type = h.color_type;
        }
    }
    if (counted > 1) {
        m_header.coding = 22;
    }
    return true;
}

RstReadPDFHeader* RstReadPDFHeader::next() {
    // A header that failed to initialize stays in m_next with m_nextOk false, so its page is not
    // parsed again on later calls.
    if (m_next) {
        return m_nextTried && m_nextOk ? m_next.get() : nullptr;
    }
    if (m_nextTried || !m_info || m_page >= m_info->page_count) {
        return nullptr;
    }
    // Set before the allocation, so a failure for memory is not retried or reported a second time.
    m_nextTried = true;
    // Passing m_info on lets the new header skip read_document(). The page number cannot overflow,
    // being below the page count here.
    m_next.reset(new (std::nothrow) RstReadPDFHeader(m_storage, m_page + 1, m_info));
    if (!m_next) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "RstReadPDFHeader::next()");
        return nullptr;
    }
    m_nextOk = m_next->initialize();
    return m_nextOk ? m_next.get() : nullptr;
}

RstReadPDFHeader* RstReadPDF::private_header(InputStorage* storage, uint32_t n) {
    RstEnvironment* env = RstEnvironment::instance();
    if (!env->format_enabled(RstImageFormat::FLAG_PDF)) {
        return nullptr;
    }
    if (storage == nullptr || storage->bad()) {
        env->report(nullptr, INVALID_PARAM, "RstReadPDF::private_header()");
        return nullptr;
    }
    // Page 0 is let through on purpose, as it asks for the whole chain. The null information makes
    // initialize() read the document.
    std::unique_ptr<RstReadPDFHeader> header(new (std::nothrow) RstReadPDFHeader(storage, n, nullptr));
    if (!header) {
        env->report(nullptr, NOT_ENOUGH_MEMORY, "RstReadPDF::private_header()");
        return nullptr;
    }
    if (!header->initialize()) {
        return nullptr;
    }
    // This is the unique_ptr's release: it hands the header to the caller and frees nothing.
    return header.release();
}
