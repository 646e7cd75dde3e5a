#pragma once
// Element comparator of LArray: bytewise ordering of elements and the probe hook of the
// probe searches. One process-wide instance serves arrays built without a comparator.

#include <cstdint>

class LComparator {
public:
    virtual ~LComparator() = default;
    /// Compares the first min(len1, len2) bytes as unsigned bytes: the first difference
    /// first - second, or len1 - len2 when the common prefix is equal.
    virtual int32_t Compare(const void* first, const void* second, uint32_t firstLength,
                            uint32_t secondLength) const;
    /// 1 when Compare answers 0, else 0.
    virtual int Equal(const void* first, const void* second, uint32_t firstLength,
                      uint32_t secondLength) const;
    /// Probe-search hook: the sign tells where the element lies against the parameter. Base: 1.
    virtual int32_t Probe(const void* element, uint32_t elementLength, const void* parameter) const;
    /// 1 when Probe answers 0, else 0.
    virtual int Matches(const void* element, uint32_t elementLength, const void* parameter) const;
    /// A new comparator of the same class (the caller owns it), or null when out of memory.
    virtual LComparator* Clone() const;

    /// The process-wide bytewise comparator, made on first request and never freed.
    static LComparator* Shared();
};
