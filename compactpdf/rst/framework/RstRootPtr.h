#pragma once

#include "compactpdf/rst/framework/RstRoot.h"

/// Owning holder of one pipeline node. Destroying a holder that still holds a node releases it (the node's
/// release operation, never delete), so a factory that keeps its intermediate nodes in holders lets go of
/// all of them on every early exit. Handing the node to a factory that takes ownership is done with
/// hand_over(), which clears the holder. Taking over from another holder moves the pointer and clears the
/// other holder; a node this holder held before is then not released (the caller keeps track of it).
class RstRootPtr {
public:
    RstRootPtr() = default;
    explicit RstRootPtr(RstRoot* node) : m_node(node) {}
    /// Starts empty, then takes other's node when it holds one (other is cleared).
    RstRootPtr(RstRootPtr& other) { take(other); }
    RstRootPtr(RstRootPtr&& other) noexcept { take(other); }
    /// Nothing on self-assignment; when other holds a node, takes it and clears other.
    RstRootPtr& operator=(RstRootPtr& other) {
        if (&other != this) {
            take(other);
        }
        return *this;
    }
    RstRootPtr& operator=(RstRootPtr&& other) noexcept {
        if (&other != this) {
            take(other);
        }
        return *this;
    }
    /// Releases the held node, if any. Never throws.
    ~RstRootPtr() { reset(); }

    /// Moves other's node into this holder when other holds one; other is cleared.
    void take(RstRootPtr& other) noexcept {
        if (other.m_node != nullptr) {
            m_node = other.m_node;
            other.m_node = nullptr;
        }
    }

    /// Releases the held node (if any) and holds node instead.
    void reset(RstRoot* node = nullptr) noexcept {
        RstRoot* old = m_node;
        m_node = node;
        if (old != nullptr && old != node) {
            old->release();
        }
    }

    /// The node, which the caller now owns; the holder is empty afterwards.
    RstRoot* hand_over() noexcept {
        RstRoot* node = m_node;
        m_node = nullptr;
        return node;
    }

    RstRoot* get() const { return m_node; }
    explicit operator bool() const { return m_node != nullptr; }

private:
    RstRoot* m_node = nullptr;
};
