#pragma once

#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstRoot.h"
#include "compactpdf/rst/framework/RstRootPtr.h"

#include <memory>
#include <vector>

/// The last step of a node factory: initiates node once. On success disarms guard and answers node. When
/// initiate answers false, answers null and leaves guard armed, so that the inputs are marked creation
/// failed. A node that failed and has no sources (nothing would ever end it) is released here; one with
/// sources stays linked to them and goes with their owner's release. A null node reports -1 under
/// "rst_create_end()" and answers null.
RstRoot* rst_create_end_node(RstRoot* node, RstCreateGuard& guard);

/// rst_create_end_node for a concrete node type.
template <class T> T* rst_create_end(T* node, RstCreateGuard& guard) {
    return rst_create_end_node(node, guard) == nullptr ? nullptr : node;
}

/// Reports -1 under "rst_create_end()" (a null node given to one of the create_end functions).
void rst_create_end_report_null();

/// The same for a node of class T held by an owning holder, without guard: on success the holder lets go of
/// the node and it is answered; on failure null is answered and the holder keeps the node (and releases it
/// when it goes).
template <class T> T* rst_create_end_owned(RstRootPtr& holder) {
    if (!holder) {
        rst_create_end_report_null();
        return nullptr;
    }
    if (!holder.get()->initiate_once()) {
        return nullptr;
    }
    return static_cast<T*>(holder.hand_over());
}

/// rst_create_end_owned with a guard, disarmed on success.
template <class T> T* rst_create_end_owned_guarded(RstRootPtr& holder, RstCreateGuard& guard) {
    T* node = rst_create_end_owned<T>(holder);
    if (node != nullptr) {
        guard.disarm();
    }
    return node;
}

/// The same for a push writer held by an owning pointer, through the push writer's own initiate_once.
template <class T> T* rst_create_end_push_write(std::unique_ptr<T>& holder) {
    if (!holder) {
        rst_create_end_report_null();
        return nullptr;
    }
    if (!holder->initiate_once()) {
        return nullptr;
    }
    return holder.release();
}

/// For factories that make several nodes at once: answers a copy of nodes and disarms guard.
std::vector<RstRoot*> rst_create_end_vector(const std::vector<RstRoot*>& nodes, RstCreateGuard& guard);
