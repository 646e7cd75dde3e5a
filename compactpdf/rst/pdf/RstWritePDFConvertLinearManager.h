#pragma once
#include "compactpdf/rst/pdf/RstLinearRecords.h"
#include "compactpdf/rst/pdf/RstWritePDFManager.h"
#include "compactpdf/rst/pdf/pdf_xref_table.h"

#include <cstdint>
#include <string>
#include <vector>

class OutputStorage;
class RstPDFDocumentInfo;

/// The second pass of a linearised document (ISO 32000-1, Annex F). From the first pass's records it plans,
/// before writing a byte, the number, place and length of every object of the final file; initialize()
/// writes the head (linearisation dictionary, first-page cross-reference section and trailer, catalog,
/// primary hint stream and its length object); the pages then arrive in order, each object written once
/// straight into its final place, then the thumbnails; finish() writes the document information, the page
/// tree and the main cross-reference section and trailer. The values known only at the end (/L, /E, /T,
/// /Prev, /H, the first-page entries and the thumbnail locations of the hint stream) are fixed-width
/// placeholders filled by seeking back.
///
/// Numbers of the final file (n objects recorded in all, m of them the first page's, c = n - m + 5): the
/// objects of pages 2 onwards from 1, then the thumbnails; information c - 4, page tree c - 3,
/// linearisation dictionary c - 2, catalog c - 1; the first page c to n + 4; hint stream n + 5 and its
/// length object n + 6. The main cross-reference section covers 0 to c - 3, the first-page one the rest.
///
/// The hint stream holds the page offset hint table (objects, length, content stream offset and length of
/// each page; no page shares objects), the shared object hint table (every object of the first page a
/// group of its own) and, with thumbnails, the thumbnail hint table (two objects a thumbnail; the pages
/// without a thumbnail before each). Offsets in them leave the hint stream out.
class RstWritePDFConvertLinearManager : public RstWritePDFManager {
public:
    /// The manager over storage (not owned), its head written. Null or bad storage: -2, no page records:
    /// -3, no memory: -1, all under "RstWritePDFConvertLinearManager::create()"; null after a failed
    /// initialize().
    static RstWritePDFConvertLinearManager* create(OutputStorage* storage,
                                                   const std::vector<RstLinearPageRecord>& pages,
                                                   const std::vector<RstLinearThumbnailRecord>& thumbnails,
                                                   int32_t longest_run_without_thumbnail,
                                                   const RstPDFDocumentInfo* info);

    /// The plan of the final file from the first pass's records: every entry of every page's and
    /// thumbnail's second group gets its number in the final file, its references renumbered (the first
    /// pass's page tree pages_number becomes the final page tree; numbers of the same page's or of a
    /// thumbnail's entries their new numbers; others stay) and its length predicted from the digits that
    /// change: old length + digits(new) - digits(old) over its own number and its references. Each page's
    /// total length and object count, and each thumbnail's length, are set.
    static void plan(std::vector<RstLinearPageRecord>& pages,
                     std::vector<RstLinearThumbnailRecord>& thumbnails, int pages_number);
    /// The final number of every first-pass number of the planned records (index: old number; 0 for a
    /// number without an object there), the first pass's page tree pages_number included.
    static std::vector<int> renumbering(const std::vector<RstLinearPageRecord>& pages,
                                        const std::vector<RstLinearThumbnailRecord>& thumbnails,
                                        int pages_number);
    /// The object text[0, size) ("n g obj ... endobj") with its number and every "n g R" reference outside
    /// strings and stream data replaced by renumber[n]; false, out untouched, when the object does not
    /// have that form or names a number without a new one.
    static bool renumber_object(const char* text, size_t size, const std::vector<int>& renumber,
                                std::string& out);
    /// Whether every recorded object of source (the first pass's file, offsets by old number) renumbers
    /// into exactly its planned length; only then can copy_page() and copy_thumbnail() follow the plan.
    static bool copies_match_plan(const std::string& source, const std::vector<int32_t>& offsets,
                                  std::vector<RstLinearPageRecord> pages,
                                  std::vector<RstLinearThumbnailRecord> thumbnails);

    /// Ends without writing (see finish()).
    ~RstWritePDFConvertLinearManager() override;
    /// finish(), then the manager goes.
    void destroy() override;
    /// The document's end after a complete last page or thumbnail; once. Otherwise nothing more is written
    /// and the placeholders stay blank.
    void finish() override;
    /// The plan and the head of the file; false after a report.
    bool initialize() override;
    /// The next thumbnail record's objects from the thumbnail's coded data, after all pages.
    bool add_thumbnail(RstRead* reader) override;
    /// The next page as a page writer begins it: the object writer gets the page's planned numbers (page,
    /// contents, its length, resources, palette, thumbnail pair, first image pair) and the page object is
    /// written. A page beyond the records: -2 under "RstWritePDFConvertLinearManager::write_page_object()".
    void write_page_object(const RstHeader& page, RstRead* thumbnail, int resolution,
                           unsigned rotation) override;
    /// Content stream, its length and resources; the canvas objects take the planned numbers of the page's
    /// image, masked-image and stencil lists. False when the content stream cannot be written.
    bool write_canvas_contents(const RstHeader& page, RstMRCCanvas& canvas) override;
    /// The base writers' entries go where add_linear_xref_entry puts them.
    void add_xref_entry(int number, int offset, int generation) override;
    /// The main cross-reference section; fills /T.
    void write_xref() override;
    /// The end marker naming the first-page cross-reference section.
    void write_startxref() override;
    /// An entry in the first-page table while the first page is written, else in the main one.
    virtual void add_linear_xref_entry(int number, int offset, int generation);

    /// Fills the placeholder at position with the current position (decimal text over its first spaces,
    /// or binary: position - bias as 32 bits big-endian) and comes back.
    void patch_position(int32_t position, bool binary, int32_t bias);

    /// The next page copied from the first pass's file (offsets by old number): each recorded object
    /// renumbered as planned. False, with -3 under "RstWritePDFConvertLinearManager::copy_page()", when
    /// an object is not as planned (copies_match_plan() tells beforehand).
    bool copy_page(const std::string& source, const std::vector<int32_t>& offsets);
    /// The next thumbnail copied likewise, after all pages.
    bool copy_thumbnail(const std::string& source, const std::vector<int32_t>& offsets);

    /// The records with their second groups as planned.
    const std::vector<RstLinearPageRecord>& page_records() const { return m_pages; }
    const std::vector<RstLinearThumbnailRecord>& thumbnail_records() const { return m_thumbnails; }
    int32_t hint_stream_offset() const { return m_hintOffset; }
    int32_t hint_stream_length() const { return m_hintLength; }

private:
    RstWritePDFConvertLinearManager(OutputStorage* storage, const std::vector<RstLinearPageRecord>& pages,
                                    const std::vector<RstLinearThumbnailRecord>& thumbnails,
                                    int32_t longest_run, const RstPDFDocumentInfo& info);
    /// Writes bytes (binary included); a short write reports -11 under "RstWritePDFManager::write_storage()".
    void write_text(const std::string& bytes);
    /// The hint tables of the plan: the stream data, the offset of the shared object table and of the
    /// thumbnail table in it, and where items to be patched lie in it.
    std::string hint_data(int32_t* shared_offset, int32_t* thumbnail_offset, int32_t* item2,
                          int32_t* thumbnail_item2, int32_t* thumbnail_item10) const;
    /// Writes one planned object copied from source; the /E patch before object 1.
    bool copy_object(const std::string& source, const std::vector<int32_t>& offsets,
                     const RstLinearObjectEntry& old, const RstLinearObjectEntry& planned);
    void before_object(int number);
    /// Page tree, kids and first-page flag of the page index begun.
    void begin_planned_page();

    const std::vector<RstLinearPageRecord>* m_sourcePages;
    const std::vector<RstLinearThumbnailRecord>* m_sourceThumbnails;
    std::vector<RstLinearPageRecord> m_pages;
    std::vector<RstLinearThumbnailRecord> m_thumbnails;
    int32_t m_longestRun;
    int32_t m_pageIndex = -1;
    int32_t m_thumbnailIndex = -1; ///< the thumbnail record of the pages begun
    int32_t m_thumbnailsWritten = 0;
    bool m_firstPage = false;
    std::vector<int> m_renumber;
    int32_t m_linearNumber = 0;
    int32_t m_hintNumber = 0;
    int32_t m_hintLengthNumber = 0;
    int32_t m_linearOffset = 0;
    int32_t m_hintOffset = 0;
    int32_t m_hintLengthOffset = 0;
    int32_t m_hintLength = 0;
    int32_t m_hPosition = 0;
    int32_t m_lPosition = 0;
    int32_t m_ePosition = 0;
    int32_t m_tPosition = 0;
    int32_t m_firstXrefPosition = 0;
    int32_t m_firstEntriesPosition = 0;
    int32_t m_prevPosition = 0;
    int32_t m_pageItem2Position = 0;
    int32_t m_thumbnailItem2Position = 0;
    int32_t m_thumbnailItem10Position = 0;
    pdf_xref_table m_firstTable;
};
