#pragma once

/// Marks the calling thread as tearing down raster objects (ending nodes, running destructors, dropping the
/// last share of a counted object). While a scope is open, RstEnvironment::report still hands failures to
/// the messager and records them as the last status, but does not pass them to the observer: a failure
/// reported from a destructor must not throw out of it, least of all while an RstStatus is already
/// unwinding. Scopes nest; each thread has its own.
class RstTeardownScope {
public:
    RstTeardownScope() noexcept;
    ~RstTeardownScope();

    RstTeardownScope(const RstTeardownScope&) = delete;
    RstTeardownScope& operator=(const RstTeardownScope&) = delete;

    /// Whether the calling thread is inside a scope.
    static bool active() noexcept;
};
