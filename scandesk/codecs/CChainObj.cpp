/*
 * Walks a singly linked chain from the called node to the null link, so the chain must have no
 * cycle.
 */
#include "scandesk/codecs/CChainObj.h"

CChainObj::~CChainObj() = default;

void CChainObj::DeleteChain() {
    CChainObj* node = m_next;
    while (node != nullptr) {
        // Read before the delete, which takes the link with it.
        CChainObj* next = node->m_next;
        delete node;
        node = next;
    }
    m_next = nullptr;
    // The node must come from new and is gone afterwards.
    delete this;
}

int CChainObj::Count() const {
    int count = 0;
    for (const CChainObj* node = this; node != nullptr; node = node->m_next) {
        ++count;
    }
    return count;
}

void CChainObj::Append(CChainObj* node) {
    CChainObj* last = this;
    while (last->m_next != nullptr) {
        last = last->m_next;
    }
    last->m_next = node;
}

CChainObj* CChainObj::Next() const {
    return m_next;
}
