#pragma once

/// Something that can make an independent copy of itself.
template <class T> class Cloneable {
public:
    virtual ~Cloneable() = default;
    /// A new copy owned by the caller, or null when it cannot be allocated.
    virtual T* clone() const = 0;
};
