#pragma once

#include "compactpdf/rst/framework/RstRoot.h"

/// Owning holder of one pipeline node. Destroying a holder that still holds a node releases it (the node's
/// release operation, never delete), so a factory that keeps its intermediate nodes in holders lets go of
/// all of them on every early exit. Handing the node to a factory that takes ownership is done with
/// hand_over(), which clears the holder. Taking over from another holder moves the pointer and clears the
/// other holder; a node this holder held before is released then, so that no node is lost on the way.
class RstRootPtr {
public:
    RstRootPtr() = default;
    explicit RstRootPtr(RstRoot* node) : m_node(node) {}
    /// Starts empty, then takes other's node when it holds one (other is cleared).
    RstRootPtr(RstRootPtr& other) noexcept { take(other); }
    RstRootPtr(RstRootPtr&& other) noexcept { take(other); }
    /// Nothing on self-assignment; when other holds a node, takes it and clears other.
    RstRootPtr& operator=(RstRootPtr& other) noexcept {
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

    /// Moves other's node into this holder when other holds one (other is cleared), releasing the node this
    /// holder held before; an empty other changes nothing.
    void take(RstRootPtr& other) noexcept {
        if (other.m_node != nullptr) {
            reset(other.hand_over());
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

    /// Holds stage, a node made over the held one that now owns it (the held node is not released). A null
    /// stage leaves the held node in the holder, to be released with it, and answers false.
    bool advance(RstRoot* stage) noexcept {
        if (stage == nullptr) {
            return false;
        }
        m_node = stage;
        return true;
    }

    /// The node, which the caller now owns; the holder is empty afterwards.
    RstRoot* hand_over() noexcept {
        RstRoot* node = m_node;
        m_node = nullptr;
        return node;
    }

    RstRoot* get() const { return m_node; }
    /// The node as the class the caller knows it to be (a reader, a writer).
    template <class Node> Node* get_as() const { return static_cast<Node*>(m_node); }
    explicit operator bool() const { return m_node != nullptr; }

private:
    RstRoot* m_node = nullptr;
};
