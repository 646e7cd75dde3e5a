#pragma once

#include "compactpdf/rst/framework/RstRoot.h"

#include <initializer_list>
#include <vector>

/// The record every node factory builds over its input nodes. The creation protocol of a factory
/// X::create(inputs, parameters):
///   1. RstCreateGuard guard(input);            every input is retained (counted) from here on
///   2. check inputs and parameters; a failure is reported with the factory's text ("X::create()"),
///      which throws under the library's observer
///   3. X* node = new X(input, ...);            the constructor links the inputs (add_source)
///   4. return rst_create_end(node, guard);    initiates once; on success disarms the guard
/// When the guard goes out of scope, inputs are released back to the linked state (success, now held by the
/// new node) or marked "creation failed" (armed: the factory failed or threw). A failed input stays with its
/// caller, whose later release() frees it together with anything that had been linked to it.
class RstCreateGuard {
public:
    /// Retains each non-null input, in order.
    explicit RstCreateGuard(RstRoot* input);
    RstCreateGuard(RstRoot* first, RstRoot* second);
    RstCreateGuard(RstRoot* first, RstRoot* second, RstRoot* third);
    RstCreateGuard(RstRoot* first, RstRoot* second, RstRoot* third, RstRoot* fourth);
    explicit RstCreateGuard(const std::vector<RstRoot*>& inputs);

    RstCreateGuard(const RstCreateGuard&) = delete;
    RstCreateGuard& operator=(const RstCreateGuard&) = delete;

    /// Marks the creation as successful.
    void disarm() { m_armed = false; }

    bool armed() const { return m_armed; }

    /// Armed: every input is marked creation failed; disarmed: every input's retain is released. Never
    /// throws, also while an RstStatus is unwinding.
    ~RstCreateGuard();

private:
    void retainAll();

    bool m_armed = true;
    std::vector<RstRoot*> m_inputs;
};
