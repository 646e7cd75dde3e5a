/*
 * Fills a global parameters record from its directory. The constructor starts read_ifd, reader
 * supplies the tag reader bound to this record, and read_tag stores the value of each tag it
 * knows.
 */
#include "compactpdf/rst/tiff/RstReadTIFFGlobalParameters.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

bool RstTIFFGlobalParameteresReader::read_tag(const RstReadTIFFIFDEntry& e, RstTIFFDataInput& in) {
    RstTIFFGlobalParameters& g = *m_target;
    switch (e.tag) {
    case 401:
        expect_long(e);
        g.profile_type = e.value();
        break;
    case 402:
        expect_byte(e);
        g.fax_profile = e.value();
        break;
    case 403:
        expect_long(e);
        g.coding_methods = e.value();
        break;
    case 404:
        expect_byte(e);
        // The year is read through in as bytes, while the other tags take their number from the
        // entry itself.
        read_bytes(e, in, g.version_year);
        break;
    case 405:
        expect_byte(e);
        g.mode_number = e.value();
        break;
    default:
        return false;
    }
    return true;
}

RstReadTIFFGlobalParameters::RstReadTIFFGlobalParameters(InputStorage* storage, uint32_t mark) {
    // The current position serves as the directory's offset, so the caller must seek there first;
    // storage must not be null.
    read_ok = read_ifd(storage, mark, static_cast<uint32_t>(storage->tell()), 2) != 0 ? 1 : 0;
}

RstTIFFIFDReader* RstReadTIFFGlobalParameters::reader() {
    if (!m_reader) {
        m_reader.reset(new (std::nothrow) RstTIFFGlobalParameteresReader(this, &m_directory));
        if (!m_reader)
            RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY,
                                               "RstReadTIFFGlobalParameters::reader()");
    }
    return m_reader.get();
}
