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

    /// Remembers where the next page begins: the storage position and the document's records as they
    /// stand, so that the page can be taken out again. The base keeps nothing.
    virtual void mark_page() {}
    /// Takes everything written since the last mark_page() out of the document, as if that page had never
    /// been begun: the storage is cut back to the mark and the records are restored. Nothing happens
    /// without a mark, and a mark is used once. False, after a report, when the storage cannot be cut
    /// back; the document is then not sound.
    virtual bool drop_page() { return true; }

    /// The storage written to (not owned).
    OutputStorage* storage() const { return m_storage; }

protected:
    OutputStorage* m_storage;
};
