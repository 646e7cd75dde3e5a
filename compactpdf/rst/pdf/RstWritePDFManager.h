#pragma once
#include "compactpdf/rst/framework/RstWriteMultiPageManager.h"
#include "compactpdf/rst/mrc/RstMRCCanvas.h"
#include "compactpdf/rst/pdf/RstPDFDocumentInfo.h"
#include "compactpdf/rst/pdf/RstPDFObject.h"
#include "compactpdf/rst/pdf/RstWritePDFPageOption.h"
#include "compactpdf/rst/pdf/pdf_xref_table.h"

#include <memory>

class RstHeader;
class RstRead;

/// Turns a sequence of pages into one PDF document on an output storage: writes the header at once, hands
/// out object numbers in increasing order, records every object's position, and after the last complete
/// page writes the document information, catalog, page tree, cross-reference table and trailer. The page
/// writers drive it per page; one object writer writes the page objects.
///
/// States: 0 no page begun, 1 page begun, 2 page image begun, 99 image being ended or abandoned, 3 page
/// complete, 4 thumbnail being written after the pages (linearised documents), 9999 document finished.
/// finish() writes the document end only from 3 (or 2 through end_image), so a failed page leaves the file
/// without a trailer unless it is dropped: mark_page() before a page's writer is made and drop_page() after
/// the page failed give the document back as it was before the page.
class RstWritePDFManager : public RstWriteMultiPageManager {
public:
    enum DocumentState : int {
        STATE_INITIALISED = 0,
        STATE_PAGE_BEGUN = 1,
        STATE_IMAGE_BEGUN = 2,
        STATE_PAGE_DONE = 3,
        STATE_THUMBNAIL = 4,
        STATE_IMAGE_ENDING = 99,
        STATE_FINISHED = 9999,
    };

    /// A manager writing to storage (not owned), its header written. Null or bad storage: -2 under
    /// "RstWritePDFManager::create"; allocation or initialisation failure: -1 under
    /// "RstWritePDFManager::create()". A linearised document gets the linearising manager.
    static RstWritePDFManager* create(OutputStorage* storage, const RstPDFDocumentInfo* info, bool linear);

    /// Runs finish() first.
    ~RstWritePDFManager() override;
    /// finish(), then deletes the manager, also when finish() raises a status (a full disk).
    void destroy() override;

    /// Writes the thumbnail of the page begun, and its length.
    virtual bool add_thumbnail(RstRead* reader);
    /// Writes the end of the document once (see the class comment).
    virtual void finish();
    /// The header and the reserved entries; false after a report.
    virtual bool initialize();
    /// Reserves the page's numbers and writes its page object; state 1.
    virtual void write_page_object(const RstHeader& page, RstRead* thumbnail, int resolution,
                                   unsigned rotation);
    /// Content stream, its length and the resources of a one-image page.
    virtual void write_page_contents(const RstHeader& image);
    /// Content stream, its length and the resources of an MRC page; numbers the canvas objects.
    virtual bool write_canvas_contents(const RstHeader& page, RstMRCCanvas& canvas);
    /// [Palette and] the page image object up to its data; state 2.
    virtual void begin_image(const RstHeader& image);
    /// Closes the page image's stream and writes its length; state 3. Nothing in state 3 or 99.
    virtual void end_image();
    virtual void write_xref();
    virtual void write_startxref();
    /// The next canvas objects, in canvas order; the readers belong to the operation.
    virtual void add_unmasked_image(RstRead* reader);
    virtual void add_masked_image(RstRead* mask, RstRead* image);
    virtual void add_masked_color(RstRead* mask, const RstMRCCanvas::ConstantColor& color,
                                  const RstColorType* colorType);
    virtual void add_xref_entry(int number, int offset, int generation);

    /// The storage position, object numbers, cross-reference entries, pages and state as they stand.
    void mark_page() override;
    /// Back to the mark: the storage cut back (seek and truncate), the numbers, entries and pages handed
    /// out since forgotten, the state as it was (0 or 3). A storage that cannot be cut back reports -11
    /// under "RstWritePDFManager::drop_page()" and is remembered (write_failed()).
    bool drop_page() override;

    /// Writes text and, when newline, a line feed; a short write reports -11 under
    /// "RstWritePDFManager::write_storage()" and is remembered (write_failed()).
    void write_storage(const char* text, bool newline);
    /// A write of this manager came out short, even where its report returned.
    bool write_failed() const { return m_writeFailed; }
    /// Sets the entry of number to the current position and writes its object header.
    void begin_object(int number, int generation);
    int new_object_number() { return ++last_number; }
    void set_xref_offset(int number, int offset) { xref.set_offset(number, offset); }
    /// Starts a page's geometry: the object writer's reset_page and the option's offsets and page size.
    void set_page_geometry(const RstWritePDFPageOption& option);
    void write_header();
    /// Document information, catalog and page tree, in that order.
    void write_document_objects();
    void write_info_object();
    /// The catalog; use_thumbnails opens the document with its thumbnails shown.
    void write_catalog_object(bool use_thumbnails);
    void write_page_tree();
    void write_trailer();

    void abandon_image() { state = STATE_IMAGE_ENDING; }
    void page_done() { state = STATE_PAGE_DONE; }
    bool image_begun() const { return state == STATE_IMAGE_BEGUN; }
    bool is_page_done() const { return state == STATE_PAGE_DONE; }
    bool image_abandoned() const { return state == STATE_IMAGE_ENDING; }
    bool finished() const { return state == STATE_FINISHED; }

    RstPDFObject& object_writer() { return *m_objectWriter; }

    int last_number = 0;
    int xref_position = 0;
    int info_number = 0;
    int catalog_number = 0;
    int pages_number = 0;
    int state = STATE_INITIALISED;
    pdf_xref_table xref;
    RstPDFDocumentInfo info;
    pdf_kid_table kids;

protected:
    RstWritePDFManager(OutputStorage* storage, const RstPDFDocumentInfo& info);
    /// A new object writer over the storage; false when it cannot be had.
    bool make_object_writer();
    /// Reports a short write (-11 under "RstWritePDFManager::write_storage()") and remembers it.
    void write_failure();

private:
    struct PageMark {
        bool set = false;
        int32_t position = 0;
        int last_number = 0;
        int xref_entries = 0;
        int kids = 0;
        int state = STATE_INITIALISED;
        int thumbnail = 0;
    };

    void write_info_string(const char* key, const std::string& text);
    PageMark m_mark;
    std::unique_ptr<RstPDFObject> m_objectWriter;
    bool m_writeFailed = false;
};
