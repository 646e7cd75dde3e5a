#include "scandesk/codecs/CPDFXRefPart.h"

#include "scandesk/codecs/CPDFXRefElem.h"
#include "scandesk/codecs/PdfText_internal.h"

void CPDFXRefPart::Add(int number, int32_t offset) {
    if (number <= 0)
        return;
    const size_t at = static_cast<size_t>(number);
    if (at >= m_offsets.size()) {
        m_offsets.resize(at + 1, 0);
        m_pending.resize(at + 1, false);
    }
    m_offsets[at] = offset;
    m_pending[at] = true;
}

void CPDFXRefPart::Noted(int32_t position) {
    m_previous = m_position;
    m_position = position;
    m_pending.assign(m_offsets.size(), false);
}

// The lines of the objects first to last; an object never noted (none is, as numbers are taken
// without gaps) is a free entry.
void CPDFXRefPart::WriteLines(CComFile& file, int first, int last) const {
    for (int n = first; n <= last; ++n) {
        const int32_t offset = m_offsets[static_cast<size_t>(n)];
        if (n == 0 || offset == 0) {
            pdf_text::Print(file, "0000000000 65535 f \n");
        } else {
            CPDFXRefElem(n, offset).Write(file);
        }
    }
}

void CPDFXRefPart::WriteTable(CComFile& file) {
    const int32_t position = file.GetPosition();
    pdf_text::Print(file, "xref\n0 %d\n", Size());
    WriteLines(file, 0, Size() - 1);
    pdf_text::Print(file, "\n");
    Noted(position);
}

void CPDFXRefPart::WriteSection(CComFile& file) {
    if (m_position == 0) {
        WriteTable(file);
        return;
    }
    const int32_t position = file.GetPosition();
    pdf_text::Print(file, "xref\n");
    // One subsection for each run of consecutive numbers noted since the last section.
    for (int n = 1; n < Size();) {
        if (!m_pending[static_cast<size_t>(n)]) {
            ++n;
            continue;
        }
        int last = n;
        while (last + 1 < Size() && m_pending[static_cast<size_t>(last) + 1])
            ++last;
        pdf_text::Print(file, "%d %d\n", n, last - n + 1);
        WriteLines(file, n, last);
        n = last + 1;
    }
    pdf_text::Print(file, "\n");
    Noted(position);
}
