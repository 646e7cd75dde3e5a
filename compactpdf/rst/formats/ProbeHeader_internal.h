#pragma once
// The probe step that the readers of this folder share: parse a header object over the storage and
// answer it by its status.

#include "compactpdf/rst/formats/Formats_internal.h"
#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>
#include <type_traits>

namespace rst_formats_internal {

/// A new Header(storage, args...), or null: -2 for a null or bad storage and -1 without memory, reported
/// under text; a status of -12 (not this format) silently; any other failing status reported under text.
/// A positive status other than 1 is reported and the header accepted.
template <class Header, class... Args>
Header* probe_header(InputStorage* storage, const char* text, Args... args) {
    if (storage == nullptr || storage->bad()) {
        report(INVALID_PARAM, text);
        return nullptr;
    }
    RstPrivateHeaderPtr<Header> header(new (std::nothrow) Header(storage, args...));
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

/// The factory step the readers share: a null or bad storage is -2 under text; without a header the storage
/// is probed (no answer: -12 under text) and the probed header is deleted after build(header) has made the
/// reader chain.
template <class Header, class Probe, class Build>
auto create_with_probe(InputStorage* storage, const Header* header, const char* text, Probe probe,
                       Build build) -> decltype(build(header)) {
    if (storage == nullptr || storage->bad()) {
        report(INVALID_PARAM, text);
        return nullptr;
    }
    RstPrivateHeaderPtr<std::remove_pointer_t<decltype(probe(storage))>> probed;
    if (header == nullptr) {
        probed.reset(probe(storage));
        if (!probed) {
            report(UNKNOWN_FORMAT, text);
            return nullptr;
        }
        header = probed.get();
    }
    return build(header);
}

} // namespace rst_formats_internal
