#include "scandesk/Common/LLongComparator.h"

#include <cstring>
#include <new>

namespace {
uint32_t LoadWord(const void* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
} // namespace

int32_t LLongComparator::Compare(const void* first, const void* second, uint32_t, uint32_t) const {
    // The sign of the order, not the difference: a 32-bit difference of values 2^31 or more
    // apart wraps and would put INT32_MIN above 0.
    const auto a = static_cast<int32_t>(LoadWord(first));
    const auto b = static_cast<int32_t>(LoadWord(second));
    return a < b ? -1 : (a > b ? 1 : 0);
}

int LLongComparator::Equal(const void* first, const void* second, uint32_t, uint32_t) const {
    return LoadWord(first) == LoadWord(second) ? 1 : 0;
}

LComparator* LLongComparator::Clone() const {
    return new (std::nothrow) LLongComparator(*this);
}

LLongComparator* LLongComparator::Shared() {
    static LLongComparator instance;
    return &instance;
}
