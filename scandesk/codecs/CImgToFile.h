#pragma once
// The writer interface of the save flow: one abstract writer fed with raw scanner rows.
//
// Life of a writer: made -> Open (a file it creates and owns) or Attach (a caller's file) ->
// (BeginPage -> Write* -> EndPage)* -> Close -> deleted. Single-page formats take one page,
// multipage formats any number. The option and the page descriptor stay with the caller and
// must outlive the calls that use them.
//
// Failures are thrown: an unsigned code as `unsigned long` (8 out of memory, the writers' own
// codes) or another exception (a file's, the standard library's). The destructor never throws.
//
// The TIFF writer's JPEG strips, the PDF writer's DCT images and the JPEG file type all make their
// JPEG writer through CreateJpegWriter.

#include <cstdint>

class CComFile;
class CImgOption;
class CImgParam;

class CImgToFile {
public:
    /// Writer types answered by GetType.
    static constexpr int kTypeTiff = 1;
    static constexpr int kTypeJpeg = 2;
    static constexpr int kTypePdf = 3;

    CImgToFile() = default;
    CImgToFile(const CImgToFile&) = delete;
    CImgToFile& operator=(const CImgToFile&) = delete;
    /// Deletes the file object when the writer owns it (which closes it).
    virtual ~CImgToFile();

    /// Writes into the caller's file object, which the writer neither opens nor deletes.
    virtual void Attach(CImgOption* option, CComFile* file);
    /// Creates the output file object for `path`, owned by the writer (not yet opened here; each
    /// writer opens it as its format needs), with a write buffer of 256 KiB: the writers' small
    /// pieces reach the disk in large writes. An attached file keeps the buffering its owner gave it.
    virtual void Open(CImgOption* option, const char* path);
    virtual void BeginPage(CImgParam* page) = 0;
    /// Row bytes of the page in any split.
    virtual void Write(uint32_t count, const uint8_t* bytes) = 0;
    /// Ends the page; answers 0 on success. A page given fewer rows than it was begun with (its
    /// transfer cancelled) still ends as a page that readers take whole, as high as the rows that
    /// came: the TIFF writer cuts its height to the whole rows it got (and refuses a page without
    /// one); the PDF writer and a JPEG writer with a file of its own, whose files give the height
    /// first, end the row begun white and rewrite the height. A JPEG writer inside another file
    /// (a PDF image, a TIFF strip) writes the missing rows white.
    virtual int EndPage() = 0;
    /// Drops the page in progress: what it wrote is cut off the file, and the pages ended before
    /// stay for Close. Multipage writers only; the others refuse (a single-page file is removed
    /// whole instead, with AbandonOutput).
    virtual void AbandonPage();
    /// After a failure inside a page or in Close (the disk full, a file-size limit reached): the file
    /// is cut back to the pages ended before and closed, so that it reads clean with them. Throws
    /// when there is no such page or the file cannot be cut back and closed; the caller then removes
    /// it with AbandonOutput. Multipage writers only; the others refuse.
    virtual void KeepEndedPages();
    /// Ends the file; flushes and deletes the file object when the writer owns it (a failed flush
    /// is thrown, and the file object stays for AbandonOutput).
    virtual void Close();
    /// 1 TIFF, 2 JPEG, 3 PDF.
    virtual int GetType() = 0;

    /// After a failure: when the writer opened the output file itself, closes and deletes it and
    /// clears the opened flag. Never throws.
    void AbandonOutput() noexcept;
    /// True while the writer holds a file it opened itself.
    bool IsFileOpened() const { return m_fileOpened; }

    /// A new JPEG writer (CImgToJPEG), owned by the caller; throws 8 when memory runs out.
    static CImgToFile* CreateJpegWriter();

protected:
    int m_type = 0;
    CImgParam* m_pParam = nullptr;
    CImgOption* m_pOption = nullptr;
    CComFile* m_pFile = nullptr;
    bool m_ownsFile = false;
    bool m_fileOpened = false;
};
