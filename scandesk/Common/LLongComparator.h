#pragma once
// Comparator of 32-bit signed values, the default for arrays of 4-byte elements.

#include "scandesk/Common/LComparator.h"

class LLongComparator : public LComparator {
public:
    /// Negative, zero or positive as the first signed 32-bit value orders before, equal to or
    /// after the second (also for values 2^31 or more apart); lengths are ignored.
    int32_t Compare(const void* first, const void* second, uint32_t firstLength,
                    uint32_t secondLength) const override;
    /// 1 when the two 32-bit values are equal.
    int Equal(const void* first, const void* second, uint32_t firstLength,
              uint32_t secondLength) const override;
    LComparator* Clone() const override;

    /// The process-wide instance, made on first request and never freed.
    static LLongComparator* Shared();
};
