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
    // Unsigned subtraction wraps exactly as the 32-bit signed difference does.
    return static_cast<int32_t>(LoadWord(first) - LoadWord(second));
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
