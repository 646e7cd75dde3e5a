#pragma once

class OutputStorage;

/// The base of the objects that own a multipage output file (the PDF and TIFF page managers). The output
/// storage is the caller's; the manager only writes to it. Let go of a manager with destroy(): subclasses
/// first finish their document there, then delete themselves.
class RstWriteMultiPageManager {
public:
    explicit RstWriteMultiPageManager(OutputStorage* storage) : m_storage(storage) {}
    virtual ~RstWriteMultiPageManager() = default;

    RstWriteMultiPageManager(const RstWriteMultiPageManager&) = delete;
    RstWriteMultiPageManager& operator=(const RstWriteMultiPageManager&) = delete;

    /// Finishes the document (in subclasses) and deletes the manager; the base only deletes it.
    virtual void destroy() { delete this; }

    /// The storage written to (not owned).
    OutputStorage* storage() const { return m_storage; }

protected:
    OutputStorage* m_storage;
};
