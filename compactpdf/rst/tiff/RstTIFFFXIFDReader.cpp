/*
 * Reads a fax TIFF directory into its header in two stages. The base reader works through the
 * tags, with read_tag() adding the fax ones, and read() then follows the offset left by tag 400 to
 * the separate global parameters directory. Both stages share the header's global_parameters
 * record: tags met inside the page fill a provisional one through a cached reader, and the second
 * stage replaces it.
 */
#include "compactpdf/rst/tiff/RstTIFFFXIFDReader.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

bool RstTIFFFXIFDReader::read(RstTIFFDataInput& in, uint8_t flags) {
    const bool read = RstTIFF6IFDReader::read(in, flags);
    // This has to wait for the base read, since the offset is known only once tag 400 has been
    // stored; zero means that the page points to no directory.
    if (read && m_fxTarget->global_parameters_ifd != 0)
        return read_global_parameters(in, m_fxTarget->global_parameters_ifd);
    return read;
}

// The reader is made once and kept, so that successive tags 401 to 405 gather in one record. It
// holds a plain pointer to that record, so it must be dropped before the header's handle is
// replaced.
RstTIFFGlobalParameteresReader* RstTIFFFXIFDReader::globalparam_reader() {
    if (m_globalReader)
        return m_globalReader.get();
    RstTIFFFXHeader& h = *m_fxTarget;
    if (!h.global_parameters) {
        h.global_parameters =
            RstCountedHandle<RstTIFFGlobalParameters>(new (std::nothrow) RstTIFFGlobalParameters());
        if (!h.global_parameters) {
            RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY,
                                               "RstTIFFFXIFDReader::globalparam_reader");
            return nullptr;
        }
    }
    m_globalReader.reset(new (std::nothrow)
                             RstTIFFGlobalParameteresReader(h.global_parameters.get(), m_directory));
    if (!m_globalReader)
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY,
                                           "RstTIFFFXIFDReader::globalparam_reader()");
    return m_globalReader.get();
}

bool RstTIFFFXIFDReader::read_global_parameters(RstTIFFDataInput& in, uint32_t offset) {
    RstTIFFFXHeader& h = *m_fxTarget;
    // The record read here replaces any values met in the page's own directory; the kept tag reader
    // must not write into the record that is let go.
    m_globalReader.reset();
    // Seeking takes a signed 32-bit position, so larger offsets are refused before the cast. An
    // unreachable directory still returns true: the page stays readable, only without global
    // parameters.
    if (offset > 0x7FFFFFFFu || in.seek(static_cast<int32_t>(offset)) != static_cast<int32_t>(offset)) {
        h.global_parameters = RstCountedHandle<RstTIFFGlobalParameters>();
        return true;
    }
    auto* record = new (std::nothrow) RstReadTIFFGlobalParameters(&in, h.byte_order);
    if (record == nullptr) {
        h.read_status = NOT_ENOUGH_MEMORY;
        return false;
    }
    // A record that did not read properly is deleted here, as no handle owns it yet; the handle
    // below then becomes empty.
    if (record->read_ok < 1) {
        delete record;
        record = nullptr;
    }
    h.global_parameters = RstCountedHandle<RstTIFFGlobalParameters>(record);
    return true;
}

bool RstTIFFFXIFDReader::read_tag(const RstReadTIFFIFDEntry& e, RstTIFFDataInput& in) {
    // The base reader gets each tag first, so the cases below see only tags it did not take.
    if (RstTIFF6IFDReader::read_tag(e, in))
        return true;
    RstTIFFFXHeader& h = *m_fxTarget;
    switch (e.tag) {
    case 326:
        expect_short_or_long(e);
        h.bad_fax_lines = e.value();
        break;
    case 327:
        expect_short(e);
        h.clean_fax_data = e.value();
        break;
    case 328:
        expect_short_or_long(e);
        h.consecutive_bad_fax_lines = e.value();
        break;
    case 346:
        expect_short(e);
        h.indexed = e.value();
        break;
    case 400:
        expect_offset(e);
        h.global_parameters_ifd = e.value();
        break;
    case 401:
    case 402:
    case 403:
    case 404:
    case 405: {
        // Global parameters written into the page's own directory belong to the GlobalParametersIFD met
        // before them; without one they are not this page's and are passed over.
        if (h.global_parameters_ifd == 0)
            return false;
        RstTIFFGlobalParameteresReader* g = globalparam_reader();
        return g != nullptr && g->read_tag(e, in);
    }
    case 433:
        expect_srational(e);
        read_decode_values(in, e, h.decode);
        break;
    case 434:
        expect_short(e);
        read_shorts(e, in, h.default_image_color);
        break;
    case 559:
        expect_long(e);
        read_longs(e, in, h.strip_row_counts);
        break;
    case 34732:
        expect_short_or_long(e);
        read_longs(e, in, h.image_layer);
        break;
    default:
        return false;
    }
    return true;
}

// If a read fails partway, the ranges already read stay and the others keep 0/1 to 0/1, a zero
// width that decode_range() skips in favour of the channel's default.
bool RstTIFFFXIFDReader::read_decode_values(RstTIFFDataInput& in, const RstReadTIFFIFDEntry& e,
                                            std::vector<RstTIFFDecodeRange>& decode) {
    // Values lie out of line; the entry read checked that they fit in the storage.
    if (uint64_t(e.count) * 8 > static_cast<uint64_t>(in.size()) + 8) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY,
                                           "RstReadTIFFHeader::read_decode_values()");
        return false;
    }
    // The count is in rationals and a range needs two, so 6 gives three ranges and an odd last one
    // is ignored.
    decode.assign(e.count / 2, RstTIFFDecodeRange{0, 1, 0, 1});
    const uint32_t off = e.field();
    if (off > 0x7FFFFFFFu || in.seek(static_cast<int32_t>(off)) != static_cast<int32_t>(off))
        return false;
    for (auto& r : decode) {
        int32_t v[4] = {0, 0, 0, 0};
        for (int32_t& x : v)
            if (!in.read_exact(&x, 4))
                return false;
        r = RstTIFFDecodeRange{v[0], v[1], v[2], v[3]};
    }
    return true;
}
