#pragma once

#include "compactpdf/rst/framework/RstRead.h"

/// Holds a node while further stages are stacked on it: released when the holder goes (also when a report
/// unwinds the building) unless it was let go of.
class RstNodeHolder {
public:
    explicit RstNodeHolder(RstRead* node) : m_node(node) {}
    RstNodeHolder(const RstNodeHolder&) = delete;
    RstNodeHolder& operator=(const RstNodeHolder&) = delete;
    ~RstNodeHolder() {
        if (m_node != nullptr)
            m_node->release();
    }
    RstRead* get() const { return m_node; }
    /// Gives up the node without releasing it.
    RstRead* let_go() {
        RstRead* n = m_node;
        m_node = nullptr;
        return n;
    }
    /// Replaces the held node by the stage made over it (the stage now owns it); a null stage keeps the
    /// old node held so that it is released.
    bool advance(RstRead* stage) {
        if (stage == nullptr)
            return false;
        m_node = stage;
        return true;
    }

private:
    RstRead* m_node;
};
