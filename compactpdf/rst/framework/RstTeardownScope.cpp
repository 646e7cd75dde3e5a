#include "compactpdf/rst/framework/RstTeardownScope.h"

namespace {

thread_local int t_depth = 0;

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
