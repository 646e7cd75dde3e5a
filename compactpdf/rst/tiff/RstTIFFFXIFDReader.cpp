#include "compactpdf/rst/tiff/RstTIFFFXIFDReader.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

bool RstTIFFFXIFDReader::read_tag(const RstReadTIFFIFDEntry& e, RstTIFFDataInput& in)
{
    if (RstTIFF6IFDReader::read_tag(e, in))
        return true;
    RstTIFFFXHeader& h = *m_fxTarget;
    switch (e.tag) {
    case 326: expect_short_or_long(e); h.bad_fax_lines = e.value(); break;
    case 327: expect_short(e); h.clean_fax_data = e.value(); break;
    case 328: expect_short_or_long(e); h.consecutive_bad_fax_lines = e.value(); break;
    case 346: expect_short(e); h.indexed = e.value(); break;
    case 400: expect_offset(e); h.global_parameters_ifd = e.value(); break;
    case 401:
    case 402:
    case 403:
    case 404:
    case 405:
        // Global parameters written into the page's own directory: understood, kept by the writer side.
        if (h.global_parameters_ifd == 0)
            return false;
        break;
    case 433: expect_srational(e); read_decode_values(in, e, h.decode); break;
    case 434: expect_short(e); read_shorts(e, in, h.default_image_color); break;
    case 559: expect_long(e); read_longs(e, in, h.strip_row_counts); break;
    case 34732: expect_short_or_long(e); read_longs(e, in, h.image_layer); break;
    default: return false;
    }
    return true;
}

bool RstTIFFFXIFDReader::read_decode_values(RstTIFFDataInput& in, const RstReadTIFFIFDEntry& e,
                                            std::vector<RstTIFFDecodeRange>& decode)
{
    // Values lie out of line; the entry read checked that they fit in the storage.
    if (uint64_t(e.count) * 8 > static_cast<uint64_t>(in.size()) + 8) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "RstReadTIFFHeader::read_decode_values()");
        return false;
    }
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
