#include "compactpdf/rst/framework/RstRoot.h"

#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstTeardownScope.h"

#include <algorithm>

namespace {

void removeFirst(std::vector<RstRoot*>& list, const RstRoot* node) {
    auto it = std::find(list.begin(), list.end(), node);
    if (it != list.end()) {
        list.erase(it);
    }
}

void removeAll(std::vector<RstRoot*>& list, const RstRoot* node) {
    list.erase(std::remove(list.begin(), list.end(), node), list.end());
}

} // namespace

// Keeps a node alive for the length of an end pass over it: a node that has to die meanwhile (because its
// last holder let go during the pass) is destroyed when the outermost pass is over, so that no pass touches
// a destroyed node.
class RstEndPass {
public:
    explicit RstEndPass(RstRoot* node) noexcept : m_node(node) { ++m_node->m_passDepth; }
    ~RstEndPass() {
        if (--m_node->m_passDepth == 0 && m_node->m_dying) {
            m_node->destroy_now();
        }
    }
    RstEndPass(const RstEndPass&) = delete;
    RstEndPass& operator=(const RstEndPass&) = delete;

private:
    RstRoot* m_node;
};

RstRoot::RstRoot() = default;

RstRoot::RstRoot(RstRoot* source) {
    add_source(source);
}

RstRoot::~RstRoot() {
    // Drop every hold that names this node, so that a node deleted directly (an owning pointer of a
    // failed creation) leaves no dangling hold behind.
    for (RstRoot* source : m_heldSources) {
        removeAll(source->m_holders, this);
    }
    for (RstRoot* holder : m_holders) {
        removeAll(holder->m_heldSources, this);
    }
    // Splice out of the permanent graph: sources get this node's consumers, consumers its sources.
    try {
        for (RstRoot* source : m_sources) {
            removeAll(source->m_consumers, this);
            for (RstRoot* consumer : m_consumers) {
                if (consumer != source && !list_contains(source->m_consumers, consumer)) {
                    source->m_consumers.push_back(consumer);
                }
            }
        }
        for (RstRoot* consumer : m_consumers) {
            ++consumer->m_sourceChanges;
            removeAll(consumer->m_sources, this);
            for (RstRoot* source : m_sources) {
                if (source != consumer && !list_contains(consumer->m_sources, source)) {
                    consumer->m_sources.push_back(source);
                }
            }
        }
    } catch (...) {
        // Out of memory while re-linking: the bypass links are lost, but no list names this node any more
        // once the removals below are done.
        for (RstRoot* source : m_sources) {
            removeAll(source->m_consumers, this);
        }
        for (RstRoot* consumer : m_consumers) {
            ++consumer->m_sourceChanges;
            removeAll(consumer->m_sources, this);
        }
    }
}

bool RstRoot::initiate_once() {
    if (m_initiated) {
        return true;
    }
    m_initiated = true;
    return initiate();
}

void RstRoot::add_source(RstRoot* node) {
    if (node == nullptr) {
        return;
    }
    m_sources.push_back(node);
    ++m_sourceChanges;
    m_heldSources.push_back(node);
    node->m_consumers.push_back(this);
    node->m_holders.push_back(this);
}

bool RstRoot::list_contains(const std::vector<RstRoot*>& list, const RstRoot* node) {
    return std::find(list.begin(), list.end(), node) != list.end();
}

void RstRoot::end_sources() noexcept {
    RstTeardownScope teardown;
    RstEndPass pass(this);
    std::vector<RstRoot*> held;
    try {
        held = m_heldSources;
    } catch (...) {
        return;
    }
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        // A source already let go (or destroyed by an earlier step) is no longer in the held list.
        if (list_contains(m_heldSources, *it)) {
            (*it)->end(this);
        }
    }
}

void RstRoot::end(RstRoot* by) noexcept {
    if (by == nullptr) {
        return;
    }
    RstTeardownScope teardown;
    RstEndPass pass(this);
    switch (m_state) {
    case STATE_LINKED:
    case STATE_CREATE_FAILED:
        if (by != this && list_contains(m_consumers, by)) {
            // A consumer lets go of this node.
            removeFirst(m_holders, by);
            removeFirst(by->m_heldSources, this);
            if (m_holders.empty()) {
                die();
            }
        } else if (by == this) {
            // The owner's release: consumers are ended first; the node goes with its last holder.
            if (m_consumers.empty()) {
                die();
            } else {
                end_consumers();
            }
        } else {
            // A source is ending this node: let go of it, then go unless another source is still held.
            by->end(this);
            if (!m_heldSources.empty()) {
                break;
            }
            if (m_consumers.empty()) {
                die();
            } else {
                end_consumers();
            }
        }
        break;
    case STATE_COUNTED:
        if (by == this) {
            m_state = STATE_LET_GO;
        } else {
            removeFirst(m_holders, by);
            removeFirst(by->m_heldSources, this);
            if (m_holders.empty()) {
                m_state = STATE_LET_GO;
            }
        }
        break;
    case STATE_LET_GO:
        if (by == this) {
            // The count is back to 0. A consumer that still holds the node reads from it: the node then
            // lives on under its holders and goes with the last of them.
            if (m_holders.empty()) {
                die();
            } else {
                m_state = STATE_LINKED;
            }
        }
        break;
    default:
        break;
    }
}

void RstRoot::holder_lost() noexcept {
    RstEndPass pass(this);
    switch (m_state) {
    case STATE_LINKED:
    case STATE_CREATE_FAILED:
        if (m_holders.empty()) {
            die();
        }
        break;
    case STATE_COUNTED:
        if (m_holders.empty()) {
            m_state = STATE_LET_GO;
        }
        break;
    default:
        break;
    }
}

void RstRoot::end_consumers() noexcept {
    // First the consumers that no longer hold this node, then the holders, each list from last to first.
    std::vector<RstRoot*> order;
    try {
        order.reserve(m_consumers.size() + m_holders.size());
        for (auto it = m_consumers.rbegin(); it != m_consumers.rend(); ++it) {
            if (!list_contains(m_holders, *it)) {
                order.push_back(*it);
            }
        }
        order.insert(order.end(), m_holders.rbegin(), m_holders.rend());
    } catch (...) {
        return;
    }
    for (RstRoot* consumer : order) {
        // A consumer destroyed by an earlier step has been spliced out of m_consumers.
        if (list_contains(m_consumers, consumer)) {
            consumer->end(this);
        }
    }
}

void RstRoot::die() noexcept {
    m_dying = true;
    if (m_passDepth == 0) {
        destroy_now();
    }
}

void RstRoot::destroy_now() noexcept {
    RstTeardownScope teardown;
    m_dying = false;
    ++m_passDepth; // guards against a second destruction while the sources are being let go below
    std::vector<RstRoot*> held;
    held.swap(m_heldSources);
    for (RstRoot* source : held) {
        removeFirst(source->m_holders, this);
        ++source->m_passDepth; // pinned until every source has been told
    }
    // The node goes before its sources, so that a chain is freed from the consumer end.
    delete this;
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        (*it)->holder_lost();
    }
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        RstRoot* source = *it;
        if (--source->m_passDepth == 0 && source->m_dying) {
            source->destroy_now();
        }
    }
}

bool rst_initiate(RstRoot* node) {
    return node != nullptr && node->initiate_once();
}

void rst_change_reference(RstRoot* node, int32_t mode) noexcept {
    if (node == nullptr) {
        return;
    }
    switch (node->m_state) {
    case RstRoot::STATE_LINKED:
        if (mode == RstRoot::REF_RETAIN) {
            ++node->m_count;
            node->m_state = RstRoot::STATE_COUNTED;
        }
        break;
    case RstRoot::STATE_COUNTED:
        switch (mode) {
        case RstRoot::REF_RELEASE:
            if (--node->m_count <= 0) {
                node->m_count = 0;
                node->m_state = RstRoot::STATE_LINKED;
            }
            break;
        case RstRoot::REF_RETAIN:
            ++node->m_count;
            break;
        case RstRoot::REF_LET_GO:
            node->m_state = RstRoot::STATE_LET_GO;
            break;
        case RstRoot::REF_CREATE_FAILED:
            node->m_state = RstRoot::STATE_CREATE_FAILED;
            break;
        default:
            break;
        }
        break;
    case RstRoot::STATE_LET_GO:
        switch (mode) {
        case RstRoot::REF_RELEASE:
            if (--node->m_count <= 0) {
                node->m_count = 0;
                node->end(node); // let go earlier and no longer counted: the node dies
            }
            break;
        case RstRoot::REF_CREATE_FAILED:
            node->m_state = RstRoot::STATE_CREATE_FAILED;
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
}
