#include "compactpdf/rst/pdf/RstReadPDFToMRCCanvasImpl.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/Namable.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstMutexLock.h"
#include "compactpdf/rst/framework/RstPageLimit.h"
#include "compactpdf/rst/framework/RstRootPtr.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/mrc/RstMRCCanvas.h"
#include "compactpdf/rst/pdf/RstPDFPageRecords_internal.h"
#include "compactpdf/rst/pdf/RstPDFParserCalls_internal.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <utility>

namespace {
constexpr const char* kInitiateText = "RstReadPDFToMRCCanvasImpl::initiate()";

std::atomic<const RstReadPDFToMRCCanvasImpl::RecordReaders*> g_recordReaders{nullptr};

/// The installed readers, or null after a report of -50 under `text`.
const RstReadPDFToMRCCanvasImpl::RecordReaders* readers_or_report(const char* text) {
    const RstReadPDFToMRCCanvasImpl::RecordReaders* readers = g_recordReaders.load();
    if (readers == nullptr)
        RstEnvironment::instance()->report(nullptr, NOT_IMPLEMENTED, text);
    return readers;
}
} // namespace

void RstReadPDFToMRCCanvasImpl::set_record_readers(const RecordReaders* readers) {
    g_recordReaders.store(readers);
}

const RstReadPDFToMRCCanvasImpl::RecordReaders* RstReadPDFToMRCCanvasImpl::record_readers() {
    return g_recordReaders.load();
}

RstReadPDFToMRCCanvasImpl* RstReadPDFToMRCCanvasImpl::create(InputStorage* storage, uint32_t n) {
    if (storage == nullptr || n == 0) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstReadPDFToMRCCanvasImpl::create()");
        return nullptr;
    }
    RstRootPtr holder(new (std::nothrow) RstReadPDFToMRCCanvasImpl(storage, n));
    return rst_create_end_owned<RstReadPDFToMRCCanvasImpl>(holder);
}

RstReadPDFToMRCCanvasImpl* RstReadPDFToMRCCanvasImpl::create_records_only(InputStorage* storage, uint32_t n) {
    if (storage == nullptr || n == 0) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstReadPDFToMRCCanvasImpl::create()");
        return nullptr;
    }
    RstRootPtr holder(new (std::nothrow) RstReadPDFToMRCCanvasImpl(storage, n));
    if (holder) {
        holder.get_as<RstReadPDFToMRCCanvasImpl>()->m_recordsOnly = true;
    }
    return rst_create_end_owned<RstReadPDFToMRCCanvasImpl>(holder);
}

RstReadPDFToMRCCanvasImpl::RstReadPDFToMRCCanvasImpl(InputStorage* storage, uint32_t n)
    : m_page(n), m_storage(storage) {}

RstReadPDFToMRCCanvasImpl* RstReadPDFToMRCCanvasImpl::create(InputStorage* storage, uint32_t n,
                                                             ParsedPage page) {
    if (storage == nullptr || n == 0) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstReadPDFToMRCCanvasImpl::create()");
        return nullptr;
    }
    RstRootPtr holder(new (std::nothrow) RstReadPDFToMRCCanvasImpl(storage, n));
    if (holder) {
        holder.get_as<RstReadPDFToMRCCanvasImpl>()->m_parsed = std::move(page);
        // Pages read back to be written again (the linearisation's second pass) are written at the
        // resolution they were written with, whatever their size in points gives back.
        holder.get_as<RstReadPDFToMRCCanvasImpl>()->m_asShown = false;
    }
    return rst_create_end_owned<RstReadPDFToMRCCanvasImpl>(holder);
}

int32_t RstReadPDFToMRCCanvasImpl::read_pages(InputStorage* storage, uint32_t count,
                                              std::vector<ParsedPage>& pages) {
    using namespace rst_pdf_read;
    pages.clear();
    auto* named = dynamic_cast<Namable*>(storage);
    const std::string path = named != nullptr ? named->name() : std::string();
    if (path.empty()) {
        return 0;
    }
    RstMutexLock lock(parser_lock());
    if (pdf_parse_open(path) != 0) {
        return 0;
    }
    // The parser is closed on every way out, as in initiate().
    struct Closer {
        bool open = true;
        ~Closer() {
            if (open) {
                pdf_parse_close();
            }
        }
    } closer;
    DocumentSummary summary;
    if (pdf_parse_document(summary) != 0) {
        return 0;
    }
    const uint32_t last = std::min(count, summary.page_count);
    int32_t status = RST_TRUE;
    for (uint32_t n = 1; n <= last && status == RST_TRUE; ++n) {
        ParsedPage page;
        status = pdf_parse_status(pdf_parse_page(n, page.records, page.decoded));
        if (status == RST_TRUE) {
            pages.push_back(std::move(page));
        }
    }
    closer.open = false;
    const int closed = pdf_parse_close();
    return status == RST_TRUE && closed != 0 ? pdf_parse_status(closed) : status;
}

bool RstReadPDFToMRCCanvasImpl::parse(std::vector<std::vector<uint8_t>>& records,
                                      std::vector<std::vector<uint8_t>>& decoded) {
    using namespace rst_pdf_read;
    auto* named = dynamic_cast<Namable*>(m_storage);
    const std::string path = named != nullptr ? named->name() : std::string();
    if (path.empty()) {
        return false;
    }
    RstEnvironment* env = RstEnvironment::instance();
    RstMutexLock lock(parser_lock());
    // The parser is closed on every way out of this block, a raised report included.
    struct Closer {
        bool& open;
        ~Closer() {
            if (open) {
                pdf_parse_close();
                open = false;
            }
        }
    };
    int32_t status = pdf_parse_status(pdf_parse_open(path));
    if (status != RST_TRUE) {
        env->report(this, status, kInitiateText);
        return false;
    }
    bool open = true;
    Closer closer{open};
    DocumentSummary summary;
    status = pdf_parse_status(pdf_parse_document(summary));
    if (status != RST_TRUE) {
        env->report(this, status, kInitiateText);
        return false;
    }
    if (summary.page_count < m_page) {
        env->report(this, INVALID_PAGE_NUMBER, kInitiateText);
        return false;
    }
    status = pdf_parse_status(pdf_parse_page(m_page, records, decoded,
                                             m_recordsOnly ? PageImages::RecordsOnly : PageImages::Decoded));
    if (status != RST_TRUE) {
        env->report(this, status, kInitiateText);
        return false;
    }
    m_invisibleText = rstPDFPageInvisibleText();
    const int closed = pdf_parse_close();
    open = false;
    if (closed != 0) {
        env->report(this, pdf_parse_status(closed), kInitiateText);
        return false;
    }
    return true;
}

bool RstReadPDFToMRCCanvasImpl::initiate() {
    using namespace rst_pdf_read;
    RstEnvironment* env = RstEnvironment::instance();
    std::vector<std::vector<uint8_t>> records;
    std::vector<std::vector<uint8_t>> decoded;
    if (m_parsed) {
        records = std::move(m_parsed->records);
        decoded = std::move(m_parsed->decoded);
        m_parsed.reset();
    } else if (!parse(records, decoded)) {
        return false;
    }

    // The records as the IMT reader takes them: the head without its rotation word, the objects, the end.
    if (records.size() < 2 || records.front().size() != kParserHeadBytes ||
        records.back().size() != kEndBytes) {
        env->report(this, INVALID_DATA, kInitiateText);
        return false;
    }
    if (!gather_page_data(records, decoded)) {
        return false;
    }
    std::vector<uint8_t*> view;
    for (auto& r : records) {
        view.push_back(r.data());
    }
    const uint32_t boxWidth600 = word(records.front().data(), kHeadWidth);
    const uint32_t boxHeight600 = word(records.front().data(), kHeadHeight);
    m_blank = paints_nothing(view);
    if (!rescale_page_records(view, m_originX, m_originY, m_pageWidth, m_pageHeight)) {
        return false;
    }
    const uint8_t* head = records.front().data();
    if (m_asShown &&
        !faithful_page(boxWidth600, boxHeight600, word(head, kHeadWidth), word(head, kHeadHeight),
                       word(head, kHeadXResolution), word(head, kHeadYResolution))) {
        return false;
    }
    set_shown(static_cast<int32_t>(word(records.front().data(), kHeadWidth)),
              static_cast<int32_t>(word(records.front().data(), kHeadHeight)));
    if (!m_shown.visible) {
        // Nothing the page paints lies in its box: a reader shows an empty page, not these images.
        env->report(this, NOT_IMPLEMENTED, kInitiateText);
        return false;
    }
    const int32_t rotation = static_cast<int32_t>(word(records.front().data(), kHeadRotation));
    m_rotation = rotation == -1 ? 0 : rotation;
    try {
        m_imt.clear();
        m_imt.insert(m_imt.end(), records.front().begin(), records.front().begin() + kHeadBytes);
        for (size_t i = 1; i < records.size(); ++i) {
            m_imt.insert(m_imt.end(), records[i].begin(), records[i].end());
        }
    } catch (const std::bad_alloc&) {
        env->report(this, NOT_ENOUGH_MEMORY, kInitiateText);
        return false;
    }
    m_imtStorage.reset(new (std::nothrow)
                           ByteArrayInputStorage(m_imt.data(), static_cast<int32_t>(m_imt.size())));
    if (!m_imtStorage) {
        env->report(this, NOT_ENOUGH_MEMORY, kInitiateText);
        return false;
    }
    return true;
}

bool RstReadPDFToMRCCanvasImpl::faithful_page(uint32_t boxWidth600, uint32_t boxHeight600,
                                              uint32_t contentWidth, uint32_t contentHeight,
                                              uint32_t xResolution, uint32_t yResolution) {
    RstEnvironment* env = RstEnvironment::instance();
    // The raster composes the whole content box, even where the page box shows none of it.
    if (!rst_pixels_within_limit(contentWidth, contentHeight)) {
        env->report(this, NOT_IMPLEMENTED, kInitiateText);
        return false;
    }
    // A page is written at one resolution, the lower of the two (pixels that are not square are not
    // made square), and its size follows from its pixels: at that resolution the page box must keep its
    // size in points, to within a point or half a pixel (no raster of the page can do better). Pixels
    // that are not square (a fax page of 204 x 98 dpi, an image stretched over its page) or a fractional
    // resolution (160 pixels over 595 points) would change the page's size or shape.
    const uint32_t dpi = std::min(xResolution, yResolution);
    if (dpi == 0) {
        env->report(this, NOT_IMPLEMENTED, kInitiateText);
        return false;
    }
    constexpr double kPointsPerUnit = 72.0 / 600.0;
    const double toPoints = 72.0 / dpi;
    const double tolerance = std::max(1.0, 0.5 * toPoints);
    if (std::fabs(m_pageWidth * toPoints - boxWidth600 * kPointsPerUnit) > tolerance ||
        std::fabs(m_pageHeight * toPoints - boxHeight600 * kPointsPerUnit) > tolerance) {
        env->report(this, NOT_IMPLEMENTED, kInitiateText);
        return false;
    }
    return true;
}

void RstReadPDFToMRCCanvasImpl::set_shown(int32_t contentWidth, int32_t contentHeight) {
    // The content and the page box in the box's pixels; what lies in both is shown.
    const int64_t left = std::max<int64_t>(m_originX, 0);
    const int64_t top = std::max<int64_t>(m_originY, 0);
    const int64_t right = std::min<int64_t>(int64_t{m_originX} + contentWidth, m_pageWidth);
    const int64_t bottom = std::min<int64_t>(int64_t{m_originY} + contentHeight, m_pageHeight);
    m_shown = Shown{0, 0, contentWidth, contentHeight, true, false};
    if (right <= left || bottom <= top) {
        return; // nothing of the content is in the box
    }
    m_shown.visible = true;
    m_shown.left = static_cast<int32_t>(left - m_originX);
    m_shown.top = static_cast<int32_t>(top - m_originY);
    m_shown.width = static_cast<int32_t>(right - left);
    m_shown.height = static_cast<int32_t>(bottom - top);
    m_shown.whole = m_shown.left == 0 && m_shown.top == 0 && m_shown.width == contentWidth &&
                    m_shown.height == contentHeight;
}

bool RstReadPDFToMRCCanvasImpl::gather_page_data(std::vector<std::vector<uint8_t>>& records,
                                                 std::vector<std::vector<uint8_t>>& decoded) {
    using namespace rst_pdf_read;
    RstEnvironment* env = RstEnvironment::instance();
    bool any = false;
    for (size_t i = 1; i + 1 < records.size(); ++i) {
        any = any || word(records[i].data(), kCoding) == kCodedDecoded;
    }
    if (!any) {
        return true;
    }
    if (m_recordsOnly) {
        // The records alone: a decoded image is described as the uncoded data it would be, never read.
        for (size_t i = 1; i + 1 < records.size(); ++i) {
            uint8_t* r = records[i].data();
            if (records[i].size() == kObjectBytes && word(r, kCoding) == kCodedDecoded) {
                const uint32_t kind = word(r, kKind);
                m_thumbnailInMemory = m_thumbnailInMemory || kind == kThumbnail || kind == kBilevelThumbnail;
                set_word(r, kCoding, kUncoded);
                set_word(r, kDataOffset, 0);
            }
        }
        return true;
    }
    // Every object's data in one block: the decoded images as the parser gave them, the rest copied
    // from the file, so that the records point into the block.
    std::vector<uint8_t> pageData;
    try {
        for (size_t i = 1; i + 1 < records.size(); ++i) {
            uint8_t* r = records[i].data();
            if (records[i].size() != kObjectBytes) {
                env->report(this, INVALID_DATA, kInitiateText);
                return false;
            }
            const uint32_t length = word(r, kDataLength);
            const size_t at = pageData.size();
            const uint32_t kind = word(r, kKind);
            const bool thumbnail = kind == kThumbnail || kind == kBilevelThumbnail;
            if (thumbnail && word(r, kCoding) != kCodedDecoded) {
                continue; // no canvas object: the thumbnail reader reads it from the file
            }
            if (word(r, kCoding) == kCodedDecoded) {
                m_thumbnailInMemory = m_thumbnailInMemory || thumbnail;
                if (i >= decoded.size() || decoded[i].size() != length) {
                    env->report(this, INVALID_DATA, kInitiateText);
                    return false;
                }
                if (pageData.empty()) {
                    pageData.swap(decoded[i]); // the first data of the block: taken over, not copied
                } else {
                    pageData.insert(pageData.end(), decoded[i].begin(), decoded[i].end());
                }
                std::vector<uint8_t>().swap(decoded[i]);
                set_word(r, kCoding, kUncoded);
            } else if (length > 0) {
                const uint32_t offset = word(r, kDataOffset);
                if (offset > INT32_MAX || length > INT32_MAX || m_storage->size() < 0 ||
                    uint64_t{offset} + length > static_cast<uint64_t>(m_storage->size())) {
                    env->report(this, INVALID_DATA, kInitiateText);
                    return false;
                }
                pageData.resize(at + length);
                if (m_storage->seek(static_cast<int32_t>(offset)) != static_cast<int32_t>(offset) ||
                    m_storage->read(pageData.data() + at, static_cast<int32_t>(length)) !=
                        static_cast<int32_t>(length)) {
                    env->report(this, IO_ERROR, kInitiateText);
                    return false;
                }
            }
            if (pageData.size() > static_cast<size_t>(INT32_MAX)) {
                env->report(this, NOT_IMPLEMENTED, kInitiateText); // more than one storage can address
                return false;
            }
            set_word(r, kDataOffset, static_cast<uint32_t>(at));
        }
    } catch (const std::bad_alloc&) {
        env->report(this, NOT_ENOUGH_MEMORY, kInitiateText);
        return false;
    }
    // The block moves into its shared holder: its bytes stay where they are, nothing is copied.
    std::shared_ptr<const std::vector<uint8_t>> shared;
    try {
        shared = std::make_shared<const std::vector<uint8_t>>(std::move(pageData));
    } catch (const std::bad_alloc&) {
        env->report(this, NOT_ENOUGH_MEMORY, kInitiateText);
        return false;
    }
    m_pageDataStorage.reset(new (std::nothrow)
                                ByteArrayInputStorage(shared->data(), static_cast<int32_t>(shared->size())));
    m_pageData = std::move(shared);
    if (!m_pageDataStorage) {
        env->report(this, NOT_ENOUGH_MEMORY, kInitiateText);
        return false;
    }
    return true;
}

RstMRCCanvas* RstReadPDFToMRCCanvasImpl::make() {
    if (m_made > 0 || !m_imtStorage || m_recordsOnly) {
        RstEnvironment::instance()->report(this, RST_FALSE, "RstReadPDFToMRCCanvasImpl::make()");
        return nullptr;
    }
    if (m_blank) {
        // Nothing is painted: the page is its box, white, as viewers show it.
        RstMRCCanvas* canvas = RstMRCCanvas::create(
            m_pageWidth, m_pageHeight, RstMRCCanvas::ConstantColor({255}, RstColorType::gray(), 8));
        if (canvas != nullptr) {
            ++m_made;
            m_pageDataStorage.reset();
            m_pageData.reset();
        }
        return canvas;
    }
    const RecordReaders* readers = readers_or_report("RstReadPDFToMRCCanvasImpl::make()");
    if (readers == nullptr)
        return nullptr;
    m_imtStorage->rewind();
    RstMRCCanvas* canvas = m_pageDataStorage
                               ? readers->canvas(m_imtStorage.get(), m_pageDataStorage.get(), m_pageData)
                               : readers->canvas(m_imtStorage.get(), m_storage, nullptr);
    if (canvas != nullptr) {
        ++m_made;
        // The canvas holds the page's data now; the maker makes no other canvas and lets go of it.
        m_pageDataStorage.reset();
        m_pageData.reset();
    }
    return canvas;
}

bool RstReadPDFToMRCCanvasImpl::summary(RecordsSummary& out) const {
    if (!m_imtStorage)
        return false;
    if (m_blank) {
        out = RecordsSummary();
        out.page_width = static_cast<uint32_t>(m_pageWidth);
        out.page_height = static_cast<uint32_t>(m_pageHeight);
        out.x_resolution = rst_pdf_read::word(m_imt.data(), rst_pdf_read::kHeadXResolution);
        out.y_resolution = rst_pdf_read::word(m_imt.data(), rst_pdf_read::kHeadYResolution);
        return true;
    }
    const RecordReaders* readers = readers_or_report("RstReadPDFToMRCCanvasImpl::summary()");
    if (readers == nullptr)
        return false;
    m_imtStorage->rewind();
    return readers->summary(m_imtStorage.get(), out);
}

RstRead* RstReadPDFToMRCCanvasImpl::thumbnail_code() {
    constexpr const char* kText = "RstReadPDFThumbnailCode::create()";
    if (m_thumbnailInMemory) {
        // A filtered thumbnail has no coded data in the file to hand on.
        RstEnvironment::instance()->report(nullptr, NOT_IMPLEMENTED, kText);
        return nullptr;
    }
    if (!m_imtStorage) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, kText);
        return nullptr;
    }
    if (m_blank) {
        return nullptr; // a page that paints nothing is written without a thumbnail of its own
    }
    const RecordReaders* readers = readers_or_report(kText);
    if (readers == nullptr)
        return nullptr;
    m_imtStorage->rewind();
    return readers->thumbnail(m_imtStorage.get(), m_storage);
}
