#pragma once

// The byte source and sink the JBIG stages hand to the core: a failing storage or stream sets
// the I/O status on the context.

#include "compactpdf/rst/bilevel/JBIGContext.h"
#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RillowStream.h"

namespace jbig_stage {

/// Input function of a decoder reading an InputStorage (user).
inline int get_byte(JBIGContext* c, void* user) {
    const int b = static_cast<InputStorage*>(user)->get();
    if (b < 0) {
        rstJBIGSetStatus(c, JBIG_IO);
        return 0;
    }
    return b;
}

/// Output function of an encoder writing a RillowStream (user).
inline void put_byte(JBIGContext* c, int byte, void* user) {
    RillowStream* s = static_cast<RillowStream*>(user);
    if (s->put_byte(byte, s->handle) == -1) {
        rstJBIGSetStatus(c, JBIG_IO);
    }
}

} // namespace jbig_stage
