#pragma once
// The save flow's PDF writer: a PDF 1.2 file written in one pass. Each page is one
// image XObject drawn by a short content stream on a page as high as the rows that came; stream lengths
// are indirect objects written behind their streams. Object numbers run without gaps:
// 1 catalog, 2 page tree, then per page: page, resources, contents, contents length, image,
// image length, and after the page that opens an intermediate node of the page tree, the node.
//
// The file reads from the moment each page is whole, as a multipage TIFF does: every page ends
// with a revision as an incremental update writes one, the page tree anew naming every page so far
// (its root, object 2, and the node of the last page past the first 32: CPDFPageList), a
// cross-reference section of the objects since the last one and a trailer chained to it by /Prev. While a
// later page comes in, the file still ends in a startxref naming the last revision (CPDFOutputFile), so that
// whatever stops the program (a message box that waits, a kill, a crash) leaves the pages before readable.
// Close adds one cross-reference table of every object and its trailer.
//
// Codings come from the CPdfOption handed to Open or Attach (no option: raw, binary).
//
// Failures: unsigned long 8 out of memory; -3500 for a colour kind other than 1 to 3 or rows
// shorter than the packed row; -3520 for a JPEG page without a JPEG writer; -3507 when a CCITT
// coder cannot code a row; -200 for calls out of order (a page before Open or after Close, rows
// or an end without a page); the file's own exceptions. A refused page writes nothing.

#include <cstdint>
#include <memory>

#include "scandesk/codecs/CImgToFile.h"
#include "scandesk/codecs/CPDFOutputFile.h"
#include "scandesk/codecs/CPDFPage.h"
#include "scandesk/codecs/CPDFPageList.h"
#include "scandesk/codecs/CPDFXObjImage.h"
#include "scandesk/codecs/CPDFXRefPart.h"
#include "scandesk/codecs/CPdfOption.h"

class CComFile;

class CImgToPDF : public CImgToFile {
public:
    CImgToPDF();
    ~CImgToPDF() override;

    /// Writes the file header and the catalog into the caller's `file` at its position, which
    /// must be its start.
    void Attach(CImgOption* option, CComFile* file) override;
    /// Creates and opens the file for `path` (without truncation: the save flow hands an empty or
    /// new file), then as Attach.
    void Open(CImgOption* option, const char* path) override;
    /// Writes the page's resources and the image head.
    void BeginPage(CImgParam* page) override;
    /// Image rows in any split.
    void Write(uint32_t count, const uint8_t* bytes) override;
    /// Ends the image stream and writes its length, then the page's contents and page object (the
    /// page is as high as the rows that came), and the revision that names it.
    int EndPage() override;
    /// Cuts the open page's objects off the file and forgets them (their numbers too).
    void AbandonPage() override;
    /// Cuts the file back to the last revision, which ends in its trailer, and lets it go: nothing
    /// more is written (the disk may be full).
    void KeepEndedPages() override;
    /// Ends a page left open, then writes the page tree when there is no page, and a
    /// cross-reference table of every object with its trailer; an owned file object is then
    /// deleted.
    void Close() override;
    int GetType() override { return kTypePdf; }

private:
    int TakeNumber() { return m_nextNumber++; }
    void Mark(int number);
    void WriteHeader();
    /// The contents stream drawing the ended `image` and the open page's object, sized to the rows
    /// that came; the page joins the page list.
    void WritePageObjects(const CPDFXObjImage& image);
    /// The page tree naming every page so far, the cross-reference section and trailer after it;
    /// once on the disk, the file ends there.
    void WriteRevision();
    /// Lets go of the output (its tail cut off) and of an owned file.
    void ReleaseFile();

    CComFile* m_file = nullptr; // m_output, once the file is open
    std::unique_ptr<CPDFOutputFile> m_output;
    CPdfOption m_codings;
    std::unique_ptr<CPDFXRefPart> m_xref;
    std::unique_ptr<CPDFPageList> m_pages;
    std::unique_ptr<CPDFXObjImage> m_image;
    std::unique_ptr<CPDFPage> m_openPage; // the page begun, written once its rows ended
    int m_contentsLength = 0;             // the number of the open page's contents length object
    int m_catalogNumber = 1;
    int m_treeNumber = 2;
    int m_nextNumber = 3;
    bool m_closed = false;
    // Where the file stood when the last page ended (before the first, after the catalog): its
    // length, its pages, its objects. An open page began there.
    int32_t m_endedLength = 0;
    int m_endedPages = 0;
    CPDFXRefPart m_endedXref;
    int m_endedNextNumber = 0;
};
