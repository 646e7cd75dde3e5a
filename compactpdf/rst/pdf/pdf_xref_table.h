#pragma once
#include <cstddef>
#include <vector>

class OutputStorage;

/// One entry of the cross-reference table.
struct pdf_xref_entry {
    int generation;
    char type;  ///< 'n' in use, 'f' free
    int offset; ///< position of the object's first byte
    int number;
};

/// The cross-reference table of a document, in the order the entries were added until output sorts it.
class pdf_xref_table {
public:
    void add(int offset, int number, int generation, char type);
    /// Sets the offset of the first entry of number; false when there is none.
    bool set_offset(int number, int offset);
    /// Sorts by object number and writes each entry as its 20 bytes. A short write reports -11 under
    /// "pdf_xref_table::output" and the rest is not written.
    void output(OutputStorage& storage);
    int size() const { return static_cast<int>(m_entries.size()); }
    const std::vector<pdf_xref_entry>& entries() const { return m_entries; }
    /// Keeps the first count entries (in the order added).
    void cut(int count) {
        if (count >= 0 && count < size())
            m_entries.resize(static_cast<std::size_t>(count));
    }

private:
    std::vector<pdf_xref_entry> m_entries;
};

/// The page objects of a document in page order.
class pdf_kid_table {
public:
    void add(int number, int generation) { m_kids.push_back({number, generation}); }
    /// Writes "n g R " for every page. A short write reports -11 under "pdf_kid_table::output".
    void output(OutputStorage& storage);
    int size() const { return static_cast<int>(m_kids.size()); }
    /// Keeps the first count pages.
    void cut(int count) {
        if (count >= 0 && count < size())
            m_kids.resize(static_cast<std::size_t>(count));
    }

private:
    struct Kid {
        int number;
        int generation;
    };
    std::vector<Kid> m_kids;
};
