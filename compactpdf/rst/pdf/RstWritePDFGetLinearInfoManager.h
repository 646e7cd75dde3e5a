#pragma once
#include "compactpdf/rst/pdf/RstLinearRecords.h"
#include "compactpdf/rst/pdf/RstWritePDFManager.h"
#include "compactpdf/rst/pdf/RstWritePDFPageOption.h"

#include <memory>
#include <string>
#include <vector>

class FileOutputStorage;
class InputStorage;
class RstWritePDFConvertLinearManager;

/// The second pass through a page reader: writes every page of input (the first pass's finished file)
/// again, with a page writer, into writer, page i with options[i], then the pages' thumbnails; false after a
/// report. The PDF reader, which builds on the writers, provides it (RstLinearPageRewrite), handed down by
/// RstFormatServices::install().
using RstLinearPageRewriter = bool (*)(InputStorage& input, RstWritePDFConvertLinearManager& writer,
                                       const std::vector<RstWritePDFPageOption>& options);

/// The manager of a linearised document. The pages are written as an ordinary document into a temporary
/// file while the manager records, page by page, every object written (its number, the numbers it refers
/// to and its length) in the page's object lists, and every thumbnail in a record of its own; destroy()
/// finishes that document and rewrites it, linearised, into the caller's storage through
/// RstWritePDFConvertLinearManager, which plans every object's number and length from the records before
/// writing: pages of one JPEG image each are read back and written again by the MRC page writer (see
/// set_page_rewriter), other documents have their recorded objects copied with the numbers renumbered.
/// Should the second pass fail (an object not taking its planned length, a page or a planned thumbnail that
/// cannot be read back, a last page or thumbnail left unfinished), the ordinary document replaces what it
/// wrote, after the failure's own report, and a warning (3) "RstWritePDFGetLinearInfoManager::destroy() ---
/// document written unlinearised" is reported: no page is lost. The temporary file is made with a name
/// nobody can predict, in the system's temporary folder (TMPDIR, else /tmp), readable by its owner only,
/// and removed when the manager goes, whatever happened.
class RstWritePDFGetLinearInfoManager : public RstWritePDFManager {
public:
    /// Null or bad storage: -2 under "RstWritePDFGetLinearInfoManager::create"; no temporary file: -1
    /// under "RstWritePDFGetLinearInfoManager::create() --- failed to generate temporary file !".
    static RstWritePDFGetLinearInfoManager* create(OutputStorage* storage, const RstPDFDocumentInfo* info);

    ~RstWritePDFGetLinearInfoManager() override;
    /// Finishes the temporary document and, when its last page was complete, writes the final one through
    /// the linearised writer, each object once into its planned place; then deletes the manager. A
    /// short write to the final storage reports -11 as the writers do
    /// ("RstWritePDFManager::write_storage()").
    void destroy() override;
    // The base's operations, each followed by the records of the objects it wrote.
    bool add_thumbnail(RstRead* reader) override;
    void write_page_object(const RstHeader& page, RstRead* thumbnail, int resolution,
                           unsigned rotation) override;
    void write_page_contents(const RstHeader& image) override;
    bool write_canvas_contents(const RstHeader& page, RstMRCCanvas& canvas) override;
    void begin_image(const RstHeader& image) override;
    void end_image() override;
    void add_unmasked_image(RstRead* reader) override;
    void add_masked_image(RstRead* mask, RstRead* image) override;
    void add_masked_color(RstRead* mask, const RstMRCCanvas::ConstantColor& color,
                          const RstColorType* colorType) override;
    /// The base's mark, with the page and thumbnail records as they stand.
    void mark_page() override;
    /// The base's drop, and the records of the dropped page forgotten.
    bool drop_page() override;

    /// The page reader's second pass, used for documents whose every page is one JPEG image (which the MRC
    /// page writer passes on unchanged, so that each object keeps its planned length); other documents,
    /// and all when none is installed, are copied object by object.
    static void set_page_rewriter(RstLinearPageRewriter rewriter);
    /// The rewriter installed (null when none is).
    static RstLinearPageRewriter page_rewriter();

    /// One record per page begun, one per thumbnail written, one option per page.
    const std::vector<RstLinearPageRecord>& page_records() const { return m_pageRecords; }
    const std::vector<RstLinearThumbnailRecord>& thumbnail_records() const { return m_thumbnailRecords; }
    const std::vector<RstWritePDFPageOption>& page_options() const { return m_pageOptions; }
    /// The longest run of consecutive pages without a thumbnail.
    int32_t longest_run_without_thumbnail() const { return m_longestRun; }

    /// The temporary file's name (empty once removed).
    const std::string& temporary_path() const { return m_path; }

private:
    RstWritePDFGetLinearInfoManager(std::unique_ptr<FileOutputStorage> temporary, std::string path,
                                    OutputStorage* final_storage, const RstPDFDocumentInfo& info);
    /// The final document: linearised, or, when the second pass fails, the ordinary one (warning 3).
    void write_final();
    /// The ordinary document of the temporary file over whatever the final storage holds from start on.
    void write_plain(int32_t start);
    /// The second pass by copying the recorded objects; false when it could not be completed.
    bool copy_pages();
    /// The second pass through the installed page rewriter; false when it could not be completed.
    bool rewrite_pages();
    /// Ends writer (taking it) and tells whether the document end was written.
    bool finish_linear(RstWritePDFConvertLinearManager* writer);
    void remove_temporary();

    /// The objects the base added to the cross-reference table from entry from on, in file order, each
    /// with its length up to the next (the last up to the current position); the entry of skip (when not
    /// 0) left out. References are the caller's to fill.
    std::vector<RstLinearObjectEntry> written_since(size_t from, int skip = 0) const;
    RstLinearObjectLists& current_lists() { return m_pageRecords.back().first_pass; }

    struct RecordMark {
        size_t pages = 0;
        size_t thumbnails = 0;
        bool only_jpeg_pages = true;
        int32_t longest_run = 0;
        int32_t current_run = 0;
    };

    std::vector<RstLinearPageRecord> m_pageRecords;
    std::vector<RstLinearThumbnailRecord> m_thumbnailRecords;
    std::vector<RstWritePDFPageOption> m_pageOptions;
    int32_t m_imagePosition = 0; ///< where the page image object began
    bool m_onlyJpegPages = true; ///< every page so far one JPEG image without colour map
    int32_t m_longestRun = 0;
    int32_t m_currentRun = 0;
    RecordMark m_recordMark;
    std::unique_ptr<FileOutputStorage> m_temporary;
    std::string m_path;
    OutputStorage* m_final;
};
