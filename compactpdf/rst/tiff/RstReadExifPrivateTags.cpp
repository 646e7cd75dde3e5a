/*
 * Reads the directories under an Exif private directory: raw ones straight into m_directory, the
 * private one through a tag reader made on first use.
 */
#include "compactpdf/rst/tiff/RstReadExifPrivateTags.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

bool RstReadExifRawDirectory::read_entries(InputStorage* storage, uint32_t mark, uint32_t offset) {
    // seek takes a signed 32-bit position, so larger offsets are refused before the cast.
    if (storage == nullptr || offset > 0x7FFFFFFFu ||
        storage->seek(static_cast<int32_t>(offset)) != int32_t(offset))
        return false;
    RstTIFFDataInput in(storage, rst_tiff_byte_order_code(mark));
    return m_directory.read(in, false) != 0;
}

RstTIFFIFDReader* RstReadExifPrivateTags::reader() {
    if (!m_reader) {
        m_reader.reset(new (std::nothrow) RstExifPrivateTagsReader(this, &m_directory));
        if (!m_reader)
            RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY,
                                               "RstReadExifPrivateTags::reader()");
    }
    return m_reader.get();
}
