#include "compactpdf/rst/formats/RstReadPNG.h"
#include "compactpdf/rst/formats/Formats_internal.h"

#include "compactpdf/rst/formats/RstReadPNGInterlaced.h"
#include "compactpdf/rst/formats/RstReadPNGNonInterlaced.h"
#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/formats/ProbeHeader_internal.h"
#include "compactpdf/rst/framework/RstStatus.h"

RstReadPNGHeader* RstReadPNG::private_header(InputStorage* storage) {
    return rst_formats_internal::probe_header<RstReadPNGHeader>(storage, "RstReadPNG");
}

RstRead* RstReadPNG::create(InputStorage* storage, const RstReadPNGHeader* header) {
    return rst_formats_internal::create_with_probe(storage, header, "RstReadPNG::create()", &private_header,
                                                   [&](const RstReadPNGHeader* h) -> RstRead* {
                                                       if (h->info() && h->info()->interlaced())
                                                           return RstReadPNGInterlaced::create(storage, h);
                                                       return RstReadPNGNonInterlaced::create(storage, h);
                                                   });
}

void RstReadPNG::header(RstHeader& out) {
    m_info->rst_header(out);
    out.coding = RstHeader::CODING_RAW;
}

int RstReadPNG::line_bytes() {
    return m_info->row_bytes();
}
