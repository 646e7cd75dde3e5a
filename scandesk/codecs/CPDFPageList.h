#pragma once
// The pages of a PDF file, owned, and their page tree. The first kPagesPerNode pages are kids of
// the tree's root; every further run of kPagesPerNode pages has an intermediate node of its own
// under the root. The writer writes the tree anew each time a page ends: the root and the node of
// the last page, each of a bounded size however many pages the file holds.

#include <cstdint>
#include <functional>
#include <vector>

#include "scandesk/codecs/CPDFPage.h"
#include "scandesk/codecs/DList.h"

class CPDFPageList {
public:
    static constexpr int kPagesPerNode = 32;

    explicit CPDFPageList(int treeNumber);
    virtual ~CPDFPageList();
    CPDFPageList(const CPDFPageList&) = delete;
    CPDFPageList& operator=(const CPDFPageList&) = delete;

    /// The parent of the page to be appended next: the root, or the node of its run of pages,
    /// whose number `takeNumber` gives when the page is its first.
    int ParentOfNext(const std::function<int()>& takeNumber);
    /// Takes the page, whose parent is the one ParentOfNext answered.
    void Append(CPDFPage* page) { m_pages.Append(page); }
    /// Drops and deletes the page appended last, and a node that held only it.
    void RemoveLast();
    /// Writes the root: its kids (the first pages, then the nodes) in page order, the count of
    /// every page, and the tree's default MediaBox.
    void WriteTree(CComFile& file);
    /// The number of the node holding the last page; 0 when it is a kid of the root.
    int LastNode() const;
    /// Writes the node holding the last page (LastNode must not be 0).
    void WriteLastNode(CComFile& file);
    int Count() const { return m_pages.m_count; }

private:
    DList m_pages;
    int m_treeNumber;
    std::vector<int> m_nodes; // the numbers of the nodes under the root, in page order
};
