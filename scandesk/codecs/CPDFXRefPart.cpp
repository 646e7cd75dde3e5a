#include "scandesk/codecs/CPDFXRefPart.h"

#include "scandesk/codecs/CPDFXRefElem.h"
#include "scandesk/codecs/PdfText_internal.h"

namespace {
int ElementByNumber(const DObject* left, const DObject* right, void*) {
    return static_cast<const CPDFXRefElem*>(left)->m_number -
           static_cast<const CPDFXRefElem*>(right)->m_number;
}
} // namespace

CPDFXRefPart::CPDFXRefPart() : m_elements(true) {}

CPDFXRefPart::~CPDFXRefPart() = default;

void CPDFXRefPart::Add(int number, int32_t offset) {
    m_elements.Append(new CPDFXRefElem(number, offset));
}

void CPDFXRefPart::KeepFirst(int count) {
    while (m_elements.m_count > count) {
        m_elements.RemoveTail();
    }
}

void CPDFXRefPart::Write(CComFile& file) {
    m_position = file.GetPosition();
    m_elements.Sort(ElementByNumber, nullptr);
    pdf_text::Print(file, "xref\n");
    pdf_text::Print(file, "0 %d\n", Size());
    pdf_text::Print(file, "0000000000 65535 f \n");
    for (DNode* node = m_elements.m_head; node != nullptr; node = node->m_next) {
        static_cast<const CPDFXRefElem*>(node->m_element)->Write(file);
    }
    pdf_text::Print(file, "\n");
}
