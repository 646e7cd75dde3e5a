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

bool RstWriteTIFFMultiPageManager::write_u32_at(int32_t position, uint32_t value) {
    if (m_storage->seek(position) != position)
        return false;
    RstTIFFDataOutput out(m_storage, m_byteOrder == 0x4D4D ? 0 : 1);
    return out.write_exact(&value, 4);
}

void RstWriteTIFFMultiPageManager::page_start() {
    if (m_pageCount == 0)
        return;
    int32_t position = m_storage->tell();
    if ((position & 1) != 0) {
        if (m_storage->skip(1) != 1) {
            report(IO_ERROR, "RstWriteTIFFMultiPageManager::page_start() - can't seek forward.");
            return;
        }
        ++position;
    }
    if (position == m_linkValue)
        return;
    if (m_storage->seek(m_linkPosition) != m_linkPosition) {
        report(IO_ERROR, "RstWriteTIFFMultiPageManager::page_start() - can't seek backward.");
        return;
    }
    RstTIFFDataOutput out(m_storage, m_byteOrder == 0x4D4D ? 0 : 1);
    uint32_t v = static_cast<uint32_t>(position);
    const bool written = out.write_exact(&v, 4);
    m_storage->seek(position);
    if (!written) {
        report(IO_ERROR, "RstWriteTIFFMultiPageManager::page_start() - can't write the link.");
        return;
    }
    m_linkValue = position;
}

int32_t RstWriteTIFFMultiPageManager::close_chain() {
    if (m_linkValue == 0 || m_storage == nullptr)
        return RST_TRUE;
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
