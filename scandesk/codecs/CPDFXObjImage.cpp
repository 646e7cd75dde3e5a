#include "scandesk/codecs/CPDFXObjImage.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "scandesk/Common/ComErrors.h"
#include "scandesk/codecs/CASCII85Encoder.h"
#include "scandesk/codecs/CPDFXRefPart.h"
#include "scandesk/codecs/DEncoderG3.h"
#include "scandesk/codecs/DEncoderG4.h"
#include "scandesk/codecs/PageFill_internal.h"
#include "scandesk/codecs/PdfText_internal.h"
#include "scandesk/codecs/WriterErrors_internal.h"

namespace {
constexpr const char* kName = "/Im0";
} // namespace

CPDFXObjImage::Kind CPDFXObjImage::KindOf(const CImgParam& page, const CPdfOption& codings) {
    if ((page.m_colourKind == 2 || page.m_colourKind == 3) && codings.m_greyCompression == 2)
        return Kind::kDct;
    if (page.m_colourKind == 1 && codings.m_bilevelCompression == 2)
        return Kind::kG3;
    if (page.m_colourKind == 1 && codings.m_bilevelCompression == 3)
        return Kind::kG4;
    return Kind::kRaw;
}

CPDFXObjImage::CPDFXObjImage(int number, int lengthNumber, CComFile* file, const CImgParam& page,
                             const CPdfOption& codings, CPDFXRefPart* xref)
    : m_number(number), m_lengthNumber(lengthNumber), m_file(file), m_page(page), m_codings(codings),
      m_jpegOption(2, 0), m_xref(xref), m_kind(KindOf(page, codings)) {}

CPDFXObjImage::~CPDFXObjImage() = default;

void CPDFXObjImage::Begin() {
    using pdf_text::Print;
    m_jpeg.reset();
    m_pipe.reset();
    m_ccitt.reset();
    m_ascii85.reset();
    m_packedRowLength = static_cast<int>(m_page.PackedRowLength());
    m_inputRowLength = m_page.m_bytesPerRow;
    m_received = 0;

    Print(*m_file, "%%Image XObject\n");
    m_xref->Add(m_number, m_file->GetPosition());
    Print(*m_file, "%d 0 obj\n<<\n/Type /XObject\n/Subtype /Image\n/Name %s\n", m_number, kName);
    Print(*m_file, "/Width %d\n/Height ", m_page.m_width);
    // Room for any height: a page cut short gets the rows that came written over it at its end.
    m_heightAt = m_file->GetPosition();
    Print(*m_file, "%10d\n/BitsPerComponent %d\n", m_page.m_height, m_page.m_colourKind == 1 ? 1 : 8);

    if (m_codings.m_ascii85) {
        m_ascii85 = std::make_unique<CASCII85Encoder>(m_file);
    }
    switch (m_kind) {
    case Kind::kG3:
        m_ccitt = std::make_unique<DEncoderG3>(m_page.m_width, /*blackIs1=*/false, /*byteAlign=*/false,
                                               /*eol=*/false,
                                               /*rtc=*/true);
        m_codingCapacity = m_packedRowLength * 5;
        break;
    case Kind::kG4:
        m_ccitt = std::make_unique<DEncoderG4>(m_page.m_width);
        m_codingCapacity = m_packedRowLength * 8;
        break;
    case Kind::kDct:
        m_jpeg.reset(CImgToFile::CreateJpegWriter());
        m_jpegOption.m_quality = m_codings.m_quality;
        m_pipe = std::make_unique<CPDFImagePipe>(m_file, m_ascii85.get());
        break;
    case Kind::kRaw:
        break;
    }
    if (m_ccitt) {
        m_ccitt->Reset();
        m_codingBuffer.reset(new uint8_t[static_cast<size_t>(m_codingCapacity)]);
    }

    std::string filters;
    int filterCount = 0;
    if (m_codings.m_ascii85) {
        filters += "/ASCII85Decode ";
        ++filterCount;
    }
    if (m_kind == Kind::kDct) {
        filters += "/DCTDecode ";
        ++filterCount;
    } else if (m_ccitt) {
        filters += "/CCITTFaxDecode ";
        ++filterCount;
    }
    if (filterCount == 2) {
        pdf_text::Text(*m_file, "/Filter [ " + filters + "]\n");
    } else if (filterCount == 1) {
        Print(*m_file, "/Filter %s\n", filters.c_str());
    }
    if (m_ccitt) {
        const short k = m_kind == Kind::kG3 ? 0 : -1;
        const char* align = m_ccitt->ByteAlign() ? "/EncodedByteAlign true " : "";
        const char* blackIs1 = m_ccitt->BlackIs1() ? "/BlackIs1 true " : "";
        if (m_codings.m_ascii85) {
            Print(*m_file, "/DecodeParms [ null << /K %hd /Columns %ld %s%s>> ]\n", k,
                  static_cast<long>(m_page.m_width), align, blackIs1);
        } else {
            Print(*m_file, "/DecodeParms << /K %hd /Columns %ld %s%s>>\n", k,
                  static_cast<long>(m_page.m_width), align, blackIs1);
        }
    }
    Print(*m_file, "/ColorSpace %s\n/Length %d 0 R\n>>\nstream\n",
          m_page.m_colourKind == 3 ? "/DeviceRGB" : "/DeviceGray", m_lengthNumber);
    m_streamStart = m_file->GetPosition();

    if (m_kind == Kind::kDct) {
        m_jpeg->Attach(&m_jpegOption, m_pipe.get());
        m_jpeg->BeginPage(&m_page);
    } else if (m_inputRowLength != m_packedRowLength || m_ccitt) {
        m_repack.reset(new uint8_t[static_cast<size_t>(m_inputRowLength)]);
        m_repackFill = 0;
    }
}

void CPDFXObjImage::Output(const uint8_t* data, uint32_t length) {
    if (m_ascii85) {
        m_ascii85->Write(data, length);
    } else {
        m_file->Write(data, length);
    }
}

void CPDFXObjImage::TakeRow(const uint8_t* row) {
    if (!m_ccitt) {
        Output(row, static_cast<uint32_t>(m_packedRowLength));
        return;
    }
    std::memcpy(m_codingBuffer.get(), row, static_cast<size_t>(m_packedRowLength));
    const int coded = m_ccitt->Encode(m_codingBuffer.get(), m_packedRowLength, m_codingCapacity);
    if (coded < 0) {
        throw kErrCoder; // a row that cannot be coded fails the page instead of vanishing from it
    }
    if (coded > 0) {
        Output(m_codingBuffer.get(), static_cast<uint32_t>(coded));
    }
}

void CPDFXObjImage::Write(const uint8_t* data, uint32_t length) {
    m_received += length;
    if (m_jpeg) {
        m_jpeg->Write(length, data);
        return;
    }
    if (!m_repack) {
        Output(data, length);
        return;
    }
    while (length > 0) {
        const uint32_t room = static_cast<uint32_t>(m_inputRowLength - m_repackFill);
        const uint32_t n = length < room ? length : room;
        std::memcpy(m_repack.get() + m_repackFill, data, n);
        m_repackFill += static_cast<int>(n);
        data += n;
        length -= n;
        if (m_repackFill == m_inputRowLength) {
            TakeRow(m_repack.get());
            m_repackFill = 0;
        }
    }
}

void CPDFXObjImage::End() {
    // The rows that came, a row begun counted whole: a page cut short (its transfer cancelled)
    // ends there, one row at least.
    const int64_t rows = m_inputRowLength > 0 ? (m_received + m_inputRowLength - 1) / m_inputRowLength : 0;
    m_rowsCame = static_cast<int>(std::clamp<int64_t>(rows, 1, m_page.m_height));
    m_imageRows = m_page.m_height;
    if (m_jpeg) {
        // The JPEG frame declared the page's height before its rows: the JPEG writer ends a page
        // cut short with white rows of its own, which the page leaves off.
        m_jpeg->EndPage();
        m_jpeg->Close();
        m_jpeg.reset();
    } else {
        // The row begun is ended with white, and the dictionary then says how many rows came.
        const int64_t imageBytes = static_cast<int64_t>(m_inputRowLength) * m_rowsCame;
        page_fill::WriteWhite(imageBytes - m_received,
                              [this](const uint8_t* bytes, uint32_t count) { Write(bytes, count); });
        if (m_rowsCame < m_page.m_height) {
            const int32_t back = m_file->GetPosition();
            m_file->SetPosition(m_heightAt, 1);
            pdf_text::Print(*m_file, "%10d", m_rowsCame);
            m_file->SetPosition(back, 1);
            m_imageRows = m_rowsCame;
        }
        if (m_ccitt) {
            const int coded = m_ccitt->Finish(m_codingBuffer.get(), 0, m_codingCapacity);
            m_ccitt->Release();
            if (coded < 0) {
                throw kErrCoder;
            }
            if (coded > 0) {
                Output(m_codingBuffer.get(), static_cast<uint32_t>(coded));
            }
        }
    }
    if (m_ascii85) {
        m_ascii85->Finish();
    }
    const int32_t end = m_file->GetPosition();
    pdf_text::Print(*m_file, "\nendstream\nendobj\n\n");
    pdf_text::Print(*m_file, "%%Image Length\n");
    m_xref->Add(m_lengthNumber, m_file->GetPosition());
    pdf_text::Print(*m_file, "%d 0 obj\n%ld\nendobj\n\n", m_lengthNumber,
                    static_cast<long>(end - m_streamStart));
}
