/*
 * Opens Windows bitmap files by parsing their headers and leaving the pixel work to the
 * device-independent bitmap reader. private_header() is the probe; create() runs it only when the
 * caller brings no header, and both ways end in RstReadDIB::create().
 */
#include "compactpdf/rst/formats/RstReadBMP.h"

#include "compactpdf/rst/formats/RstReadDIB.h"
#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"

#include <memory>
#include <new>

RstReadBMPHeader* RstReadBMP::private_header(InputStorage* storage) {
    const char* const text = "RstReadBMP";
    if (storage == nullptr || storage->bad()) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, text);
        return nullptr;
    }
    auto* header = new (std::nothrow) RstReadBMPHeader(storage);
    if (header == nullptr) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, text);
        return nullptr;
    }
    // The downcast is sound because the object handed to accept() was created just above as an
    // RstReadBMPHeader.
    return static_cast<RstReadBMPHeader*>(RstReadDIB::accept(header, text));
}

RstRead* RstReadBMP::create(InputStorage* storage, const RstBMPHeader* header, bool bottomUp) {
    const char* const text = "RstReadBMP::create()";
    if (storage == nullptr || storage->bad()) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, text);
        return nullptr;
    }
    // A header from an earlier probe is used as it is, without parsing the storage again.
    if (header != nullptr)
        return RstReadDIB::create(storage, header, bottomUp);
    // The probed header is owned here and released when this function returns.
    RstPrivateHeaderPtr<RstReadBMPHeader> probed(private_header(storage));
    if (!probed) {
        RstEnvironment::instance()->report(nullptr, UNKNOWN_FORMAT, text);
        return nullptr;
    }
    return RstReadDIB::create(storage, probed.get(), bottomUp);
}
