/*
 * Keeps the directories of a multipage TIFF linked while pages are appended to one storage. The
 * manager remembers where the last directory's next-directory field lies and which offset it
 * holds; page_start corrects that offset when the next page begins elsewhere, and close_chain sets
 * it to 0 when no page follows. mark_page and drop_page form a pair that takes a page back out,
 * restoring both the storage and the chain state. The child manager runs the same chain with the
 * file header switched off.
 */
#include "compactpdf/rst/tiff/RstWriteTIFFMultiPageManager.h"
#include "compactpdf/rst/tiff/TiffReport_internal.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/tiff/RstTIFFIFDEntry.h"

#include <new>

namespace {

using rst_tiff_internal::report;

bool usable(OutputStorage* storage) {
    return storage != nullptr && !storage->bad();
}

} // namespace

RstWriteTIFFMultiPageManager::RstWriteTIFFMultiPageManager(OutputStorage* storage, uint32_t pageLimit,
                                                           int32_t byteOrder)
    : RstWriteMultiPageManager(storage), m_pageLimit(pageLimit), m_byteOrder(byteOrder) {}

// The storage is checked before anything is allocated. The caller gets a heap object and ends it
// with destroy() or delete, both of which close the chain.
RstWriteTIFFMultiPageManager* RstWriteTIFFMultiPageManager::create(OutputStorage* storage, uint32_t pageLimit,
                                                                   int32_t byteOrder) {
    if (!usable(storage)) {
        report(INVALID_PARAM, "RstWriteTIFFMultiPageManager* RstWriteTIFFMultiPageManager()");
        return nullptr;
    }
    auto* m = new (std::nothrow) RstWriteTIFFMultiPageManager(storage, pageLimit, byteOrder);
    if (m == nullptr)
        report(NOT_ENOUGH_MEMORY, "RstWriteTIFFMultiPageManager* RstWriteTIFFMultiPageManager()");
    return m;
}

RstWriteTIFFMultiPageManager::~RstWriteTIFFMultiPageManager() {
    finish();
}

// Leaves the storage positioned just after the four bytes, so the caller has to seek to where it
// wants to go on.
bool RstWriteTIFFMultiPageManager::write_u32_at(int32_t position, uint32_t value) {
    if (m_storage->seek(position) != position)
        return false;
    // 0x4D4D is the TIFF mark "MM" for big-endian data; any other value selects the second mode.
    RstTIFFDataOutput out(m_storage, m_byteOrder == 0x4D4D ? 0 : 1);
    return out.write_exact(&value, 4);
}

void RstWriteTIFFMultiPageManager::page_start() {
    // Before the first page there is no earlier directory whose link could need correcting.
    if (m_pageCount == 0)
        return;
    int32_t position = m_storage->tell();
    // TIFF directories start on an even offset. At position 1001 one byte is skipped and the page
    // begins at 1002, which is also the value the link must hold.
    if ((position & 1) != 0) {
        if (m_storage->skip(1) != 1) {
            report(IO_ERROR, "RstWriteTIFFMultiPageManager::page_start() - can't seek forward.");
            return;
        }
        ++position;
    }
    // The previous directory already points here, so the seek back and the write are spared.
    if (position == m_linkValue)
        return;
    if (m_storage->seek(m_linkPosition) != m_linkPosition) {
        report(IO_ERROR, "RstWriteTIFFMultiPageManager::page_start() - can't seek backward.");
        return;
    }
    RstTIFFDataOutput out(m_storage, m_byteOrder == 0x4D4D ? 0 : 1);
    uint32_t v = static_cast<uint32_t>(position);
    const bool written = out.write_exact(&v, 4);
    // The position is restored before the result is looked at, so that even after a failed write
    // the storage stands at the page start again and not inside an earlier directory.
    m_storage->seek(position);
    if (!written) {
        report(IO_ERROR, "RstWriteTIFFMultiPageManager::page_start() - can't write the link.");
        return;
    }
    // Updated only after a successful write, so the remembered value keeps matching what was last
    // stored.
    m_linkValue = position;
}

int32_t RstWriteTIFFMultiPageManager::close_chain() {
    // A link value of 0 means that the chain has already ended or never began.
    if (m_linkValue == 0 || m_storage == nullptr)
        return RST_TRUE;
    // Cleared before the storage is touched, so that a second call does nothing, even when this
    // one fails. destroy() relies on this, as the destructor calls finish() again.
    m_linkValue = 0;
    const int32_t back = m_storage->tell();
    if (m_storage->seek(m_linkPosition) != m_linkPosition) {
        report(IO_ERROR,
               "RstWriteTIFFMultiPageManager::~RstWriteTIFFMultiPageManager() - can't seek backward.");
        return IO_ERROR;
    }
    RstTIFFDataOutput out(m_storage, m_byteOrder == 0x4D4D ? 0 : 1);
    uint32_t zero = 0;
    const bool written = out.write_exact(&zero, 4);
    m_storage->seek(back);
    if (!written) {
        // A chain left pointing at a directory that was never finished makes the file unreadable.
        report(IO_ERROR, "RstWriteTIFFMultiPageManager::close_chain() - can't end the directory chain.");
        return IO_ERROR;
    }
    return RST_TRUE;
}

// Remembers one state only, so a new mark replaces the earlier one. It has to be set before the
// page writes anything or moves the link, because drop_page returns to exactly this state.
void RstWriteTIFFMultiPageManager::mark_page() {
    m_mark = PageMark{true, m_storage->tell(), m_pageCount, m_linkPosition, m_linkValue};
}

bool RstWriteTIFFMultiPageManager::drop_page() {
    if (!m_mark.set)
        return true;
    const PageMark mark = m_mark;
    // The mark serves once: another call without a new mark returns true and changes nothing.
    m_mark.set = false;
    // The size is compared as well as the position, since bytes may lie beyond the mark although
    // the storage has been moved back to it.
    const bool changed = m_storage->tell() != mark.position || m_storage->size() != mark.position ||
                         m_linkValue != mark.link_value || m_pageCount != mark.page_count;
    if (!changed)
        return true;
    // The directory chain first: the last kept directory points where it pointed before the page began
    // (a stored 0 stays 0, so that a file whose last page went still ends its chain).
    // The field is written whatever the link says now: page_start may have patched it, and the page's own
    // directory replaced the remembered link since.
    bool restored = true;
    // With no page before the mark there is no link field to restore. Otherwise, if the mark was
    // at 5001 with link 5000 and page_start moved the link to 5002, 5000 is written back and the
    // file is cut at 5001.
    if (mark.page_count > 0)
        restored = write_u32_at(mark.link_position, static_cast<uint32_t>(mark.link_value));
    // truncate() takes no length, so the seek to the mark must succeed first.
    restored = restored && m_storage->seek(mark.position) == mark.position && m_storage->truncate();
    if (!restored) {
        report(IO_ERROR, "RstWriteTIFFMultiPageManager::drop_page()");
        return false;
    }
    m_pageCount = mark.page_count;
    m_linkPosition = mark.link_position;
    m_linkValue = mark.link_value;
    return true;
}

// Turns exceptions into status codes, because the destructor calls this and must not let one
// escape.
int32_t RstWriteTIFFMultiPageManager::finish() noexcept {
    try {
        return close_chain();
    } catch (const RstStatus& s) {
        return s.status();
    } catch (...) {
        return IO_ERROR;
    }
}

void RstWriteTIFFMultiPageManager::destroy() {
    finish();
    delete this;
}

RstWriteTIFFChildMultiPageManager::RstWriteTIFFChildMultiPageManager(OutputStorage* storage,
                                                                     uint32_t pageLimit, int32_t byteOrder)
    : RstWriteTIFFMultiPageManager(storage, pageLimit, byteOrder) {
    // The child's directories lie inside a file that already has its header, so a second one must
    // not be written among them.
    m_writeFileHeader = false;
}

RstWriteTIFFChildMultiPageManager*
RstWriteTIFFChildMultiPageManager::create(OutputStorage* storage, uint32_t pageLimit, int32_t byteOrder) {
    if (!usable(storage)) {
        report(INVALID_PARAM, "RstWriteTIFFMultiPageManager* RstWriteTIFFMultiPageManager()");
        return nullptr;
    }
    auto* m = new (std::nothrow) RstWriteTIFFChildMultiPageManager(storage, pageLimit, byteOrder);
    if (m == nullptr)
        report(NOT_ENOUGH_MEMORY, "RstWriteTIFFMultiPageManager* RstWriteTIFFMultiPageManager()");
    return m;
}
