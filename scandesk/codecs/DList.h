#pragma once
// Doubly linked list of DNodes. Users walk it by setting m_cursor to m_head and following the
// next links; there is no other iteration.

#include "scandesk/codecs/DNode.h"

class DList : public DObject {
public:
    /// Order of two elements: negative, zero or positive.
    using Comparison = int (*)(const DObject* left, const DObject* right, void* context);

    explicit DList(bool ownsElements);
    /// Deletes every node, and with them the elements they own.
    ~DList() override;

    /// Calls Hook on every node from head to tail.
    virtual void ApplyHook();

    /// Links a new node for `element` behind the tail. Allocation failure passes on.
    void Append(DObject* element);
    /// Unlinks and deletes the tail node, and its element when owned; nothing when empty.
    void RemoveTail();
    /// Reorders the nodes so that the elements ascend by `comparison`; elements that compare equal
    /// keep their order. The sort keeps no state outside the call: sorts may nest or run at once.
    void Sort(Comparison comparison, void* context);

    DNode* m_head = nullptr;
    DNode* m_tail = nullptr;
    DNode* m_cursor = nullptr;
    bool m_ownsElements;
    int m_count = 0;
};
