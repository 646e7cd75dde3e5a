#pragma once
// The image XObject of one PDF page: writes the image dictionary, streams the rows through the
// chosen coder (raw, CCITT Group 3 or Group 4, or JPEG) and the optional ASCII85 encoder, and
// ends the stream with its indirect length object.
//
// JPEG images are coded by the JPEG writer (CImgToFile::CreateJpegWriter) attached to a
// CPDFImagePipe. Without one, a JPEG page fails with the JPEG error code -3520 before anything
// of the image is written. A CCITT coder that cannot code a row fails the page with -3507.

#include <cstdint>
#include <memory>

#include "scandesk/codecs/CImgParam.h"
#include "scandesk/codecs/CImgToFile.h"
#include "scandesk/codecs/CJpegOption.h"
#include "scandesk/codecs/CPDFImagePipe.h"
#include "scandesk/codecs/CPdfOption.h"

class CASCII85Encoder;
class CComFile;
class CPDFXRefPart;
class DEncoderG3;

class CPDFXObjImage {
public:
    enum class Kind { kRaw, kG3, kG4, kDct };
    /// The image kind of a page under the codings.
    static Kind KindOf(const CImgParam& page, const CPdfOption& codings);

    CPDFXObjImage(int number, int lengthNumber, CComFile* file, const CImgParam& page,
                  const CPdfOption& codings, CPDFXRefPart* xref);
    virtual ~CPDFXObjImage();
    CPDFXObjImage(const CPDFXObjImage&) = delete;
    CPDFXObjImage& operator=(const CPDFXObjImage&) = delete;

    /// Writes the image object's head up to the stream data and makes the coders.
    void Begin();
    /// Takes row bytes in any split.
    void Write(const uint8_t* data, uint32_t length);
    /// Ends the coders and the stream and writes the length object. A page cut short (a transfer
    /// cancelled within it) ends with the rows that came, its row begun filled white, and the
    /// dictionary's height is made theirs; a JPEG image, whose frame declared its height before its
    /// rows, keeps it and holds white rows below them.
    void End();
    /// After End: the rows that came (a row begun counted, one at least), and the rows the image holds.
    int RowsCame() const { return m_rowsCame; }
    int ImageRows() const { return m_imageRows; }
    /// The page as the image takes it.
    const CImgParam& Page() const { return m_page; }

private:
    void TakeRow(const uint8_t* row);
    void Output(const uint8_t* data, uint32_t length);

    int m_number;
    int m_lengthNumber;
    CComFile* m_file;
    CImgParam m_page;
    CPdfOption m_codings;
    CJpegOption m_jpegOption;
    CPDFXRefPart* m_xref;
    Kind m_kind;
    int32_t m_streamStart = 0;
    std::unique_ptr<CASCII85Encoder> m_ascii85;
    std::unique_ptr<CPDFImagePipe> m_pipe;
    std::unique_ptr<CImgToFile> m_jpeg;
    std::unique_ptr<DEncoderG3> m_ccitt;
    std::unique_ptr<uint8_t[]> m_codingBuffer;
    int m_codingCapacity = 0;
    std::unique_ptr<uint8_t[]> m_repack;
    int m_inputRowLength = 0;
    int m_repackFill = 0;
    int64_t m_received = 0; // row bytes taken by Write
    int m_packedRowLength = 0;
    int32_t m_heightAt = 0; // where the dictionary's height stands in the file
    int m_rowsCame = 0;
    int m_imageRows = 0;
};
