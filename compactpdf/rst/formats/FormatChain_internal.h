#pragma once

// Chaining nodes inside the readers of this folder: each step takes ownership of the node before it, but a
// step that fails leaves that node with its caller, who must release it (also when the failure is raised).

#include "compactpdf/rst/framework/RstRead.h"

namespace formatchain {

/// step(node) as a reader; node is released when step answers null or throws. Null node: null.
template <class Step> RstRead* then(RstRoot* node, Step step) {
    if (node == nullptr)
        return nullptr;
    RstRoot* next = nullptr;
    try {
        next = step(node);
    } catch (...) {
        node->release();
        throw;
    }
    if (next == nullptr) {
        node->release();
        return nullptr;
    }
    return static_cast<RstRead*>(next);
}

} // namespace formatchain
