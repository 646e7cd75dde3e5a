#pragma once
// One node of a DList: holds an element and, when it owns it, deletes it with itself.

#include "scandesk/codecs/DObject.h"

class DNode : public DObject {
public:
    DNode(bool ownsElement, DObject* element);
    /// Deletes the element when the node owns it.
    ~DNode() override;

    /// 1 when `element` is this node's element.
    virtual int Holds(const DObject* element) const;
    /// Asks `object` whether it is the same as this node's element (its IsSame answer).
    virtual int Ask(const DObject* object) const;
    /// Per-node step of DList::ApplyHook; does nothing here.
    virtual void Hook();

    bool m_ownsElement;
    DObject* m_element;
    DNode* m_previous = nullptr;
    DNode* m_next = nullptr;
};
