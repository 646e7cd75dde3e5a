#pragma once
// The pages of a PDF file, owned, and the number of the page tree that is their parent.

#include "scandesk/codecs/CPDFPage.h"
#include "scandesk/codecs/DList.h"

class CPDFPageList {
public:
    explicit CPDFPageList(int treeNumber);
    virtual ~CPDFPageList();
    CPDFPageList(const CPDFPageList&) = delete;
    CPDFPageList& operator=(const CPDFPageList&) = delete;

    /// Takes the page.
    void Append(CPDFPage* page) { m_pages.Append(page); }
    /// Drops and deletes the page appended last.
    void RemoveLast() { m_pages.RemoveTail(); }
    /// Writes the page tree object: kids sorted by object number, the count, and the tree's
    /// default MediaBox.
    void WriteTree(CComFile& file);
    int Count() const { return m_pages.m_count; }

private:
    DList m_pages;
    int m_treeNumber;
};
