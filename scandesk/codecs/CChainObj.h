#pragma once
// Node of a singly linked chain; the chain's owner deletes it with DeleteChain.

class CChainObj {
public:
    CChainObj() = default;
    CChainObj(const CChainObj&) = delete;
    CChainObj& operator=(const CChainObj&) = delete;
    virtual ~CChainObj();

    /// Deletes every node after this one, then this one.
    virtual void DeleteChain();
    /// Nodes from this one to the end.
    virtual int Count() const;
    /// Links `node` behind the last node of the chain.
    virtual void Append(CChainObj* node);
    virtual CChainObj* Next() const;

    CChainObj* m_next = nullptr;
};
