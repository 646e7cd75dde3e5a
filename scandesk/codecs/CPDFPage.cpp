#include "scandesk/codecs/CPDFPage.h"

#include "scandesk/codecs/PdfText_internal.h"

void CPDFPage::Write(CComFile& file) const {
    using pdf_text::Fixed2;
    pdf_text::Print(file, "%d 0 obj\n<<\n/Type /Page\n", m_number);
    if (m_x1 - m_x0 != 0 && m_y1 - m_y0 != 0) {
        pdf_text::Text(file, "/MediaBox [ " + Fixed2(m_x0) + " " + Fixed2(m_y0) + " " + Fixed2(m_x1) + " " +
                                 Fixed2(m_y1) + " ]\n");
    }
    pdf_text::Print(file, "/Parent %d 0 R\n/Resources %d 0 R\n/Contents %d 0 R\n>>\nendobj\n\n", m_parent,
                    m_resources, m_contents);
}
