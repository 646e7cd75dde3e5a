#pragma once
// The cross-reference part of the PDF writer: the newest byte offset of every object written, and
// the sections written so far. The file is written as a chain of revisions: the first section
// lists every object from the free head entry 0 on; each later one lists the objects written
// since the one before (new objects and new versions of old ones) and is chained to it by /Prev,
// as an incremental update is; a closing table lists every object again, so that the finished
// file reads from its last table alone.

#include <cstdint>
#include <vector>

class CComFile;

class CPDFXRefPart {
public:
    CPDFXRefPart() = default;
    virtual ~CPDFXRefPart() = default;
    CPDFXRefPart(const CPDFXRefPart&) = default;
    CPDFXRefPart& operator=(const CPDFXRefPart&) = default;

    /// Notes where the object `number` (at least 1) begins; a later version of an object replaces
    /// the earlier one. The object joins the next section.
    void Add(int number, int32_t offset);
    /// The highest object number noted + 1 (the free head entry 0 counted).
    int Size() const { return static_cast<int>(m_offsets.size()); }
    /// Writes the section of the objects noted since the last section (every object, from entry 0,
    /// when there was none), its subsections in ascending numbers; notes its position.
    void WriteSection(CComFile& file);
    /// Writes a table of every object from entry 0 and notes its position.
    void WriteTable(CComFile& file);
    /// The position of the last section or table written (for startxref), and of the one before it
    /// (for /Prev; 0 when there was none).
    int32_t Position() const { return m_position; }
    int32_t PreviousPosition() const { return m_previous; }

private:
    void WriteLines(CComFile& file, int first, int last) const;
    void Noted(int32_t position);

    std::vector<int32_t> m_offsets = std::vector<int32_t>(1, 0); // by object number; entry 0 free
    std::vector<bool> m_pending = std::vector<bool>(1, false);   // noted since the last section
    int32_t m_position = 0;
    int32_t m_previous = 0;
};
