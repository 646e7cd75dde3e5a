#pragma once

// What the three CCITT decoder factories share: the check of their source.

#include "compactpdf/rst/bilevel/RstDecodeCCITTBWToRLE.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/framework/RstStatus.h"

namespace rst_ccitt_node {

/// The source as a reader of code of the given coding, or null after a report under text: -2 for a null
/// source or one that is not a reader, -3 for another coding, a width below 1 or too large for a line
/// buffer, or a negative height. *header gets the source's header.
inline RstRead* code_source(RstRoot* source, int32_t coding, const char* text, RstHeader* header) {
    RstRead* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, text);
        return nullptr;
    }
    RstHeader h(source);
    if (h.coding != coding || h.width < 1 || h.width > RstDecodeCCITTBWToRLE::kMaxWidth || h.height < 0) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, text);
        return nullptr;
    }
    *header = h;
    return reader;
}

} // namespace rst_ccitt_node
