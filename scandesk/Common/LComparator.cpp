/*
 * Orders elements as unsigned byte strings. Equal and Matches go through the virtual Compare and
 * Probe, so a subclass that overrides one of those changes the matching test with it unless it
 * overrides that too.
 */
#include "scandesk/Common/LComparator.h"

#include <new>

int32_t LComparator::Compare(const void* first, const void* second, uint32_t firstLength,
                             uint32_t secondLength) const {
    const auto* a = static_cast<const unsigned char*>(first);
    const auto* b = static_cast<const unsigned char*>(second);
    const uint32_t common = firstLength < secondLength ? firstLength : secondLength;
    for (uint32_t i = 0; i < common; ++i) {
        if (a[i] != b[i])
            return static_cast<int32_t>(a[i]) - static_cast<int32_t>(b[i]);
    }
    // With an equal common prefix the shorter element sorts first: lengths 3 and 5 wrap as
    // unsigned and convert to -2.
    return static_cast<int32_t>(firstLength - secondLength);
}

int LComparator::Equal(const void* first, const void* second, uint32_t firstLength,
                       uint32_t secondLength) const {
    return Compare(first, second, firstLength, secondLength) == 0 ? 1 : 0;
}

// With this base hook Matches answers 0 for every element.
int32_t LComparator::Probe(const void*, uint32_t, const void*) const {
    return 1;
}

int LComparator::Matches(const void* element, uint32_t elementLength, const void* parameter) const {
    return Probe(element, elementLength, parameter) == 0 ? 1 : 0;
}

LComparator* LComparator::Clone() const {
    return new (std::nothrow) LComparator(*this);
}

LComparator* LComparator::Shared() {
    static LComparator instance;
    return &instance;
}
