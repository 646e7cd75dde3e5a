#pragma once

/// Holds the pointer to the object a decorator works on; the decorator never owns it.
template <class S> class Linkage {
public:
    explicit Linkage(S* linked) : m_linked(linked) {}

    /// The decorated object (null once an input decorator is closed).
    S* linked() const { return m_linked; }

protected:
    S* m_linked;
};
