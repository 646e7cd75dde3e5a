/*
 * Tries a storage as a JFIF stream: the header's constructor does the parsing, and
 * RstReadJPEG::check_header() decides whether the result is kept.
 */
#include "compactpdf/rst/jpeg/RstReadJFIF.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/jpeg/RstReadJFIFHeader.h"
#include "compactpdf/rst/jpeg/RstReadJPEG.h"

#include <new>

RstReadJPEGHeader* RstReadJFIF::private_header(InputStorage* storage) {
    if (storage == nullptr || storage->bad()) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstReadJFIF::private_header()");
        return nullptr;
    }
    // A failed allocation arrives there as null and is reported as NOT_ENOUGH_MEMORY.
    return RstReadJPEG::check_header(new (std::nothrow) RstReadJFIFHeader(storage));
}
