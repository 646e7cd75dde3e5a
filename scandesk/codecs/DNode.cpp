/*
 * Ties an element to its place in a list.
 */
#include "scandesk/codecs/DNode.h"

DNode::DNode(bool ownsElement, DObject* element) : m_ownsElement(ownsElement), m_element(element) {}

DNode::~DNode() {
    // Each owning node deletes its element, so an element may belong to only one such node.
    if (m_ownsElement) {
        delete m_element;
    }
}

int DNode::Holds(const DObject* element) const {
    return element == m_element ? 1 : 0;
}

int DNode::Ask(const DObject* object) const {
    return object->IsSame(m_element);
}

void DNode::Hook() {}
