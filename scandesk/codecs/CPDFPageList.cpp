#include "scandesk/codecs/CPDFPageList.h"

#include "scandesk/codecs/PdfText_internal.h"

CPDFPageList::CPDFPageList(int treeNumber) : m_pages(true), m_treeNumber(treeNumber) {}

CPDFPageList::~CPDFPageList() = default;

int CPDFPageList::ParentOfNext(const std::function<int()>& takeNumber) {
    const int index = Count(); // of the next page, from 0
    if (index < kPagesPerNode)
        return m_treeNumber;
    const size_t node = static_cast<size_t>(index / kPagesPerNode - 1);
    if (node == m_nodes.size())
        m_nodes.push_back(takeNumber());
    return m_nodes[node];
}

void CPDFPageList::RemoveLast() {
    if (Count() == 0)
        return;
    const int index = Count() - 1;
    m_pages.RemoveTail();
    if (index >= kPagesPerNode && index % kPagesPerNode == 0)
        m_nodes.pop_back();
}

int CPDFPageList::LastNode() const {
    const int index = Count() - 1;
    return index < kPagesPerNode ? 0 : m_nodes[static_cast<size_t>(index / kPagesPerNode - 1)];
}

void CPDFPageList::WriteTree(CComFile& file) {
    pdf_text::Print(file, "%d 0 obj\n<<\n/Kids [", m_treeNumber);
    int written = 0;
    for (DNode* node = m_pages.m_head; node != nullptr && written < kPagesPerNode; node = node->m_next) {
        pdf_text::Print(file, "%d 0 R ", static_cast<const CPDFPage*>(node->m_element)->m_number);
        ++written;
    }
    for (const int number : m_nodes)
        pdf_text::Print(file, "%d 0 R ", number);
    pdf_text::Print(file, "]\n/Count %d\n/Type /Pages\n/MediaBox [ 0 0  595 842 ]\n>>\nendobj\n", Count());
}

void CPDFPageList::WriteLastNode(CComFile& file) {
    const int last = Count() - 1;
    const int first = last / kPagesPerNode * kPagesPerNode;
    pdf_text::Print(file, "%d 0 obj\n<<\n/Type /Pages\n/Parent %d 0 R\n/Kids [", LastNode(), m_treeNumber);
    int index = 0;
    for (DNode* node = m_pages.m_head; node != nullptr; node = node->m_next, ++index) {
        if (index >= first)
            pdf_text::Print(file, "%d 0 R ", static_cast<const CPDFPage*>(node->m_element)->m_number);
    }
    pdf_text::Print(file, "]\n/Count %d\n>>\nendobj\n", last - first + 1);
}
