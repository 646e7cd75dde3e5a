#include "scandesk/codecs/CPDFXRefElem.h"

#include "scandesk/codecs/PdfText_internal.h"

void CPDFXRefElem::Write(CComFile& file) const {
    pdf_text::Print(file, "%010d 00000 n \n", m_offset);
}
