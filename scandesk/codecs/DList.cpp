/*
 * Keeps nodes linked both ways, with head and tail both null when the list is empty and m_count
 * equal to the number of nodes. Append and RemoveTail work at the tail only, while Sort relinks
 * the existing nodes and leaves elements where they are.
 */
#include "scandesk/codecs/DList.h"

#include <algorithm>
#include <memory>

DList::DList(bool ownsElements) : m_ownsElements(ownsElements) {}

DList::~DList() {
    DNode* node = m_head;
    while (node != nullptr) {
        // The link is read first because the node is gone after the delete.
        DNode* next = node->m_next;
        delete node;
        node = next;
    }
    m_head = m_tail = m_cursor = nullptr;
    m_count = 0;
}

void DList::ApplyHook() {
    // The next link is read after Hook returns, so a Hook must not delete its own node.
    for (DNode* node = m_head; node != nullptr; node = node->m_next) {
        node->Hook();
    }
}

void DList::Append(DObject* element) {
    // The node copies the ownership flag now; changing the list's flag later affects only nodes
    // added afterwards.
    DNode* node = new DNode(m_ownsElements, element);
    node->m_previous = m_tail;
    if (m_tail != nullptr) {
        m_tail->m_next = node;
    } else {
        m_head = node;
    }
    m_tail = node;
    ++m_count;
}

void DList::RemoveTail() {
    DNode* node = m_tail;
    if (node == nullptr) {
        return;
    }
    m_tail = node->m_previous;
    if (m_tail != nullptr) {
        m_tail->m_next = nullptr;
    } else {
        m_head = nullptr;
    }
    // A cursor on the removed node would dangle.
    if (m_cursor == node) {
        m_cursor = nullptr;
    }
    --m_count;
    delete node;
}

void DList::Sort(Comparison comparison, void* context) {
    if (m_count < 2) {
        return;
    }
    // Links change only after allocation and sorting are done, so an exception from either leaves
    // the list as it was.
    std::unique_ptr<DNode*[]> nodes(new DNode*[m_count]);
    int n = 0;
    for (DNode* node = m_head; node != nullptr && n < m_count; node = node->m_next) {
        nodes[n++] = node;
    }
    std::stable_sort(nodes.get(), nodes.get() + n, [comparison, context](const DNode* a, const DNode* b) {
        return comparison(a->m_element, b->m_element, context) < 0;
    });
    for (int i = 0; i < n; ++i) {
        nodes[i]->m_previous = i > 0 ? nodes[i - 1] : nullptr;
        nodes[i]->m_next = i + 1 < n ? nodes[i + 1] : nullptr;
    }
    m_head = nodes[0];
    m_tail = nodes[n - 1];
}
