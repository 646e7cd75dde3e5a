#pragma once

// The create steps the bilevel and colour JBIG reader and writer nodes share; each node passes its own
// header, push writer and report text.

#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/OutputStorage.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"
#include "compactpdf/rst/framework/RstPushPullWriteBridge.h"
#include "compactpdf/rst/framework/RstReadCode.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <memory>
#include <new>

namespace rst_jbig_node {

/// Reads the private header (Header, constructed from the storage) at the storage's position. Null after a
/// report under text: INVALID_PARAM for a null or bad storage, NOT_ENOUGH_MEMORY, or the header's own
/// failure status; a stream of an unknown format fails without a report. A header status above 1 is
/// reported as a warning and the header is kept.
template <class Header> Header* read_private_header(InputStorage* storage, const char* text) {
    if (storage == nullptr || storage->bad()) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, text);
        return nullptr;
    }
    std::unique_ptr<Header> header(new (std::nothrow) Header(storage));
    if (!header) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, text);
        return nullptr;
    }
    if (header->status > 1) {
        RstEnvironment::instance()->report(nullptr, header->status, text);
    } else if (header->status <= 0) {
        if (header->status != UNKNOWN_FORMAT) {
            RstEnvironment::instance()->report(nullptr, header->status, text);
        }
        return nullptr;
    }
    return header.release();
}

/// The header a reader is made from: privateHeader when given, else one Reader::private_header reads,
/// kept in ownHeader. Null after a report under text: INVALID_PARAM for a null or bad storage,
/// UNKNOWN_FORMAT when no header can be read.
template <class Reader, class Header>
Header* reader_header(InputStorage* storage, Header* privateHeader, RstPrivateHeaderPtr<Header>& ownHeader,
                      const char* text) {
    if (storage == nullptr || storage->bad()) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, text);
        return nullptr;
    }
    if (privateHeader == nullptr) {
        ownHeader.reset(Reader::private_header(storage));
        if (!ownHeader) {
            RstEnvironment::instance()->report(nullptr, UNKNOWN_FORMAT, text);
            return nullptr;
        }
        privateHeader = ownHeader.get();
    }
    return privateHeader;
}

/// A writer node: a push writer (Push::create) behind a bridge that pulls the source's lines. Null after a
/// report under text: INVALID_OPERATION for a source of coded data, INVALID_PARAM for a source that is no
/// reader or a null or bad storage; the push writer and the bridge report their own failures.
template <class Push, class Option>
RstRoot* create_writer(RstRoot* source, OutputStorage* storage, const Option* option, bool reverseBits,
                       const char* text) {
    RstCreateGuard guard(source);
    if (RstReadCode::is_code_reader(source)) {
        RstEnvironment::instance()->report(nullptr, INVALID_OPERATION, text);
        return nullptr;
    }
    RstRead* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr || storage == nullptr || storage->bad()) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, text);
        return nullptr;
    }
    const RstHeader h(source);
    Push* push = Push::create(storage, h, option, reverseBits);
    if (push == nullptr) {
        return nullptr;
    }
    // The bridge owns the push writer from here on, and ends it when it cannot be made.
    RstPushPullWriteBridge* bridge = RstPushPullWriteBridge::create(reader, push, storage);
    if (bridge == nullptr) {
        return nullptr;
    }
    return rst_create_end(bridge, guard);
}

} // namespace rst_jbig_node
