/*
 * Identifies what a storage holds by trying the enabled formats in table order, and answers page
 * counts and signature checks for it. create() probes, lets the matching row describe the page and
 * moves the probe's header into the new object. The storage is borrowed and must outlive the
 * object, since page_count() may read it again. create(), has_signature() and page_count() move
 * the read position while they work and put it back before they return.
 */
#include "compactpdf/rst/formats/RstImageInfo.h"

#include "compactpdf/rst/formats/RstFormatServices.h"
#include "compactpdf/rst/formats/SniffTable_internal.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/pdf/RstReadPDF.h"
#include "compactpdf/rst/pdf/RstReadPDFHeader.h"
#include "compactpdf/rst/tiff/RstReadTIFF.h"

#include <new>
#include <utility>

namespace {
const char* const kText = "RstImageInfo::create()";
} // namespace

// Probing has moved the storage, so the constructor puts it back at the caller's position;
// create() need not do so on success.
RstImageInfo::RstImageInfo(InputStorage* storage_, int32_t position, RstPrivateHeaderPtr<>& privateHeader,
                           const RstHeader& header, int x, int y, int code)
    : RstHeader(header), x_resolution(x), y_resolution(y), format(code), storage(storage_),
      m_private(std::move(privateHeader)) {
    storage->seek(position);
}

RstImageInfo* RstImageInfo::create(InputStorage* storage, int page) {
    if (storage == nullptr || storage->bad() || page <= 0) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kText);
        return nullptr;
    }
    RstEnvironment* env = RstEnvironment::instance();
    const int32_t position = storage->tell();
    RstFormatServices::install();
    for (const rst_sniff_internal::FormatRow* row : rst_sniff_internal::rows_for_info()) {
        // Past page 1 only formats marked as paged are tried, so page 2 of a single-image format
        // ends in null instead of describing page 1 again.
        if ((page != 1 && !row->paged) || !env->format_enabled(row->flag))
            continue;
        // The previous probe may have left the position anywhere, and each one expects to begin at
        // the start of the storage.
        storage->rewind();
        RstPrivateHeaderPtr<> probed(row->probe(storage, static_cast<uint32_t>(page)));
        if (!probed)
            continue;
        // The first format that accepts the storage decides.
        rst_sniff_internal::Description d;
        // A page that its own format cannot describe ends the search: later formats are not tried
        // on a storage already recognised.
        if (!row->describe(*probed, storage, d)) {
            storage->seek(position);
            return nullptr;
        }
        // The header is passed by reference and moved only inside the constructor. If the
        // allocation fails the constructor never runs, and probed still owns the header.
        auto* info =
            new (std::nothrow) RstImageInfo(storage, position, probed, d.header, d.x, d.y, row->code);
        if (info == nullptr) {
            probed.reset();
            storage->seek(position);
            env->report(nullptr, NOT_ENOUGH_MEMORY, kText);
            return nullptr;
        }
        info->m_pageCount = d.pages;
        return info;
    }
    storage->seek(position);
    return nullptr;
}

bool RstImageInfo::has_signature(InputStorage* storage, int code) {
    if (storage == nullptr || (code != RstImageFormat::TIFF && code != RstImageFormat::PDF)) {
        return false;
    }
    const int32_t position = storage->tell();
    uint8_t head[5] = {};
    // TIFF needs four bytes, the byte-order mark and 42 in that order; PDF needs five. A shorter
    // storage fails the length test and answers false.
    const int32_t length = code == RstImageFormat::TIFF ? 4 : 5;
    storage->rewind();
    const bool read = storage->read(head, length) == length;
    storage->seek(position);
    if (code == RstImageFormat::TIFF) {
        return read && ((head[0] == 'I' && head[1] == 'I' && head[2] == 42 && head[3] == 0) ||
                        (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 42));
    }
    return read && head[0] == '%' && head[1] == 'P' && head[2] == 'D' && head[3] == 'F' && head[4] == '-';
}

int RstImageInfo::page_count() {
    // 0 stands for not counted yet; create() may already have stored the count that the format's
    // description gave.
    if (m_pageCount != 0)
        return m_pageCount;
    const int32_t position = storage->tell();
    storage->rewind();
    int count = 1;
    if (RstEnvironment::instance()->format_enabled(RstImageFormat::FLAG_TIFF)) {
        RstPrivateHeaderPtr<RstReadTIFFHeader> chain(
            RstReadTIFF::private_header(storage, RstReadTIFF::kReadFlags));
        if (chain) {
            count = 0;
            // One header per directory: a chain of three linked directories gives 3.
            for (RstReadTIFFFXHeader* h = chain.get(); h != nullptr; h = h->next_page_header())
                ++count;
        }
    }
    // The PDF reader sets up its parser before it reads the header: only a file that starts as a
    // PDF must start one.
    if (count == 1 && RstEnvironment::instance()->format_enabled(RstImageFormat::FLAG_PDF) &&
        has_signature(storage, RstImageFormat::PDF)) {
        // The TIFF attempt may have moved the position, so the PDF header is again read from the
        // start.
        storage->rewind();
        RstPrivateHeaderPtr<RstReadPDFHeader> pdf(RstReadPDF::private_header(storage, 1));
        if (pdf) {
            count = static_cast<int>(pdf->document().page_count);
        }
    }
    storage->seek(position);
    m_pageCount = count;
    return m_pageCount;
}
