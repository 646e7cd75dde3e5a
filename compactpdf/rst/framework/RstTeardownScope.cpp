#include "compactpdf/rst/framework/RstTeardownScope.h"

namespace {

// The library is loaded at run time, so a plain thread_local would live in dynamic TLS, reached
// through __tls_get_addr. LeakSanitizer (GCC 12) guesses the extent of such a block from the
// 16 bytes before it when the block starts 16 bytes into a page; for a block from the heap
// those bytes are the allocator's chunk header, and the leak check at exit then scans from a
// bogus address and dies. A small initial-exec variable takes a slot of the static TLS surplus
// that glibc keeps for loaded libraries and is never looked up that way.
__attribute__((tls_model("initial-exec"))) thread_local int t_depth = 0;

} // namespace

RstTeardownScope::RstTeardownScope() noexcept {
    ++t_depth;
}

RstTeardownScope::~RstTeardownScope() {
    --t_depth;
}

bool RstTeardownScope::active() noexcept {
    return t_depth > 0;
}
