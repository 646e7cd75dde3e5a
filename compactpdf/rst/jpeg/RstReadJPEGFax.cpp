/*
 * Tries a storage as a G3FAX stream, the first step of RstReadJPEG::private_header(); the header's
 * constructor parses and check_header() gives the verdict.
 */
#include "compactpdf/rst/jpeg/RstReadJPEGFax.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/jpeg/RstReadJPEG.h"
#include "compactpdf/rst/jpeg/RstReadJPEGFaxHeader.h"

#include <new>

RstReadJPEGHeader* RstReadJPEGFax::private_header(InputStorage* storage) {
    if (storage == nullptr || storage->bad()) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstReadJPEGFax::private_header()");
        return nullptr;
    }
    // A stream of another kind comes back as null without a report.
    return RstReadJPEG::check_header(new (std::nothrow) RstReadJPEGFaxHeader(storage));
}
