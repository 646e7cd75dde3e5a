#pragma once
// The probe step that the readers of this folder share: parse a header object over the storage and
// answer it by its status.

#include "compactpdf/rst/formats/Formats_internal.h"
#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

namespace rst_formats_internal {

/// A new Header(storage), or null: -2 for a null or bad storage and -1 without memory, reported under
/// text; a status of -12 (not this format) silently; any other failing status reported under text. A
/// positive status other than 1 is reported and the header accepted.
template <class Header> Header* probe_header(InputStorage* storage, const char* text) {
    if (storage == nullptr || storage->bad()) {
        report(INVALID_PARAM, text);
        return nullptr;
    }
    RstPrivateHeaderPtr<Header> header(new (std::nothrow) Header(storage));
    if (!header) {
        report(NOT_ENOUGH_MEMORY, text);
        return nullptr;
    }
    const int32_t status = header->status();
    if (status == RST_TRUE)
        return header.hand_over();
    if (status != UNKNOWN_FORMAT)
        report(status, text);
    return status > 0 ? header.hand_over() : nullptr;
}

} // namespace rst_formats_internal
