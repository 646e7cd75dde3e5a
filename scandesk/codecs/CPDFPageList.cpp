#include "scandesk/codecs/CPDFPageList.h"

#include "scandesk/codecs/PdfText_internal.h"

namespace {
int PageByNumber(const DObject* left, const DObject* right, void*) {
    return static_cast<const CPDFPage*>(left)->m_number - static_cast<const CPDFPage*>(right)->m_number;
}
} // namespace

CPDFPageList::CPDFPageList(int treeNumber) : m_pages(true), m_treeNumber(treeNumber) {}

CPDFPageList::~CPDFPageList() = default;

void CPDFPageList::WriteTree(CComFile& file) {
    pdf_text::Print(file, "%d 0 obj\n<<\n/Kids [", m_treeNumber);
    m_pages.Sort(PageByNumber, nullptr);
    for (DNode* node = m_pages.m_head; node != nullptr; node = node->m_next) {
        pdf_text::Print(file, "%d 0 R ", static_cast<const CPDFPage*>(node->m_element)->m_number);
    }
    pdf_text::Print(file, "]\n/Count %d\n/Type /Pages\n/MediaBox [ 0 0  595 842 ]\n>>\nendobj\n", Count());
}
