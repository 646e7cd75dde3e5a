#pragma once

#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/mrc/RstObjectMaker.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class ByteArrayInputStorage;
class InputStorage;
class RstMRCCanvas;
class RstRead;

/// Turns page n of a PDF file into an MRC canvas. The PDF parser lists the images the page paints; their
/// records are rescaled to the pixels of the page's images and kept in memory (the IMT records), and the
/// canvas is built from them by the IMT reader, whose objects read the coded image data straight from the
/// PDF file. A page that paints nothing (no image, or only images in hidden content, an OCR layer, an
/// empty content stream) is a white canvas of its page box at the resolution of
/// rst_pdf_read::blank_page_dpi (200 dpi unless its box is too large for that), as viewers show it. When the
/// parser decoded a filtered image (Flate, LZW and the like) into memory, the page's data is gathered in
/// memory instead (the decoded images and a copy of the other objects' data), and the canvas is handed that
/// block: its objects read it in place and keep it alive.
///
/// The storage is the caller's, must outlive the maker and every canvas it made, and must carry the name
/// of its file (the parser opens the file again by that name).
class RstReadPDFToMRCCanvasImpl : public RstObjectMaker<RstMRCCanvas*> {
public:
    /// What the IMT reader's parse of a page's records tells: the page's size and resolution, and each
    /// object record's kind with the raster header it describes.
    struct RecordsSummary {
        uint32_t page_width = 0;
        uint32_t page_height = 0;
        uint32_t x_resolution = 0;
        uint32_t y_resolution = 0;
        struct Object {
            uint32_t kind = 0;
            RstHeader header;
        };
        std::vector<Object> objects;
    };
    /// The readers of the IMT records. They belong with the other raster formats, above this folder, and
    /// are handed down at start-up (RstFormatServices::install); until then a page has no canvas, no
    /// thumbnail and no summary (-50 under the asking function).
    struct RecordReaders {
        /// The canvas of the records (owned by the caller) whose objects read data, or null after a report.
        /// With bytes, data is a storage over them and every object reads them in place and keeps a share
        /// of them; without, data must outlive the canvas.
        RstMRCCanvas* (*canvas)(InputStorage* records, InputStorage* data,
                                const std::shared_ptr<const std::vector<uint8_t>>& bytes);
        /// A reader of the thumbnail record's data, or null.
        RstRead* (*thumbnail)(InputStorage* records, InputStorage* data);
        /// Fills out from the records at the storage's position; false when they do not parse cleanly.
        bool (*summary)(InputStorage* records, RecordsSummary& out);
    };
    /// Installs the readers (which must outlive every later use); null takes them away.
    static void set_record_readers(const RecordReaders* readers);
    /// The readers installed, or null.
    static const RecordReaders* record_readers();

    /// The initiated maker of page n, or null (-2 "RstReadPDFToMRCCanvasImpl::create()" for a null storage
    /// or n = 0; initiation failures report under "RstReadPDFToMRCCanvasImpl::initiate()" and
    /// "RstReadPDFToMRCCanvasImpl::mod_imt()"). Released through release().
    static RstReadPDFToMRCCanvasImpl* create(InputStorage* storage, uint32_t n);
    /// As create(), for what the page's records tell (its size, resolution, rotation, summary and the part
    /// shown) without decoding its filtered images: a page header's maker. It makes no canvas (make()
    /// answers null after a report of 0).
    static RstReadPDFToMRCCanvasImpl* create_records_only(InputStorage* storage, uint32_t n);

    /// The records of one page as the parser lists them (head, objects, end) and the data it decoded for
    /// each (empty for records whose data lies in the file).
    struct ParsedPage {
        std::vector<std::vector<uint8_t>> records;
        std::vector<std::vector<uint8_t>> decoded;
    };
    /// Pages 1 to count (at most the page count) of the file of storage in one parse under the parser
    /// lock: the document is read once and the pages in order, one entry of pages each. Stops at the first
    /// page that cannot be read and gives its parser status (what initiate() would report for it), or
    /// RST_TRUE when none failed; silently 0, pages empty, for a storage without a name, a file the parser
    /// cannot open or a document it cannot read. Makes no report.
    static int32_t read_pages(InputStorage* storage, uint32_t count, std::vector<ParsedPage>& pages);
    /// The initiated maker of page n from its records read before (read_pages), or null after the report
    /// of the step that failed; as create() otherwise, but without the checks that the page can be written
    /// as it is shown (its pixels square, its size kept): the caller writes it at a resolution it knows.
    static RstReadPDFToMRCCanvasImpl* create(InputStorage* storage, uint32_t n, ParsedPage page);
    /// A reader of the coded bytes of the page's thumbnail over the storage, or null when the page has
    /// none or paints nothing, or after a report under "RstReadPDFThumbnailCode::create()" (-50 for a
    /// thumbnail decoded into memory, -1 without records).
    RstRead* thumbnail_code();

    /// Reads the page's records under the parser lock: false for a storage without a name; reports the
    /// parser's failure as its status, -206 for a page number above the page count, -1 for memory.
    bool initiate() override;
    /// The canvas (owned by the caller) the first time; 0 "RstReadPDFToMRCCanvasImpl::make()" after that.
    RstMRCCanvas* make() override;

    /// The summary of the page's IMT records (rewound first): false when the page has none, the records
    /// do not parse cleanly or no readers are installed (reported -50). A page that paints nothing has its
    /// box's size, its resolution and no objects.
    bool summary(RecordsSummary& out) const;
    /// True when the page's thumbnail was decoded into memory by the parser (its record does not point
    /// into the file).
    bool thumbnail_in_memory() const { return m_thumbnailInMemory; }
    /// The page's /Rotate, 0 when it has none.
    int32_t rotation() const { return m_rotation; }
    /// The page box (the CropBox within the MediaBox) in the page raster's pixels, and where the raster's
    /// top-left corner lies in it.
    int32_t page_width() const { return m_pageWidth; }
    int32_t page_height() const { return m_pageHeight; }
    int32_t content_left() const { return m_originX; }
    int32_t content_top() const { return m_originY; }
    /// The part of the content (the box all placements cover, as the canvas composes it) that the page
    /// box shows, in the content's pixels: all of it unless the content reaches beyond the box. A reader
    /// shows the page box only, so the page is what this rectangle holds, placed at
    /// (max(content_left(), 0), max(content_top(), 0)) in the box. A page whose content lies wholly
    /// outside the box is refused by initiate().
    struct Shown {
        int32_t left = 0;
        int32_t top = 0;
        int32_t width = 0;
        int32_t height = 0;
        bool whole = true;    ///< the rectangle is the whole content
        bool visible = false; ///< some of the content lies in the box
    };
    const Shown& shown() const { return m_shown; }
    /// Text the page shows invisibly (an OCR layer), which the raster does not carry.
    int32_t invisible_text() const { return m_invisibleText; }

private:
    RstReadPDFToMRCCanvasImpl(InputStorage* storage, uint32_t n);
    /// The part of the content of that size that the page box shows (m_shown).
    void set_shown(int32_t contentWidth, int32_t contentHeight);
    /// Whether the rescaled page can be written as it is shown: a content box within the page pixel
    /// limit, and a page box (boxWidth600 x boxHeight600 in 1/600 inch) that keeps its size, to within a
    /// point or half a pixel, at the lower of the two resolutions. False after a report of -50
    /// (NOT_IMPLEMENTED).
    bool faithful_page(uint32_t boxWidth600, uint32_t boxHeight600, uint32_t contentWidth,
                       uint32_t contentHeight, uint32_t xResolution, uint32_t yResolution);
    /// The page's records from the parser; false after a report.
    bool parse(std::vector<std::vector<uint8_t>>& records, std::vector<std::vector<uint8_t>>& decoded);
    /// When a record's data was decoded by the parser, gathers the data of every object record in
    /// m_pageData and points the records there (decoded records become uncoded); false after a report.
    bool gather_page_data(std::vector<std::vector<uint8_t>>& records,
                          std::vector<std::vector<uint8_t>>& decoded);

    uint32_t m_page;
    int32_t m_rotation = 0;
    uint32_t m_made = 0;
    std::vector<uint8_t> m_imt;
    int32_t m_originX = 0;
    int32_t m_originY = 0;
    int32_t m_pageWidth = 0;
    int32_t m_pageHeight = 0;
    int32_t m_invisibleText = 0;
    Shown m_shown;
    InputStorage* m_storage;
    std::optional<ParsedPage> m_parsed; ///< records read before, taken by initiate()
    /// The page must be writable as it is shown (faithful_page); not for pages of records read before.
    bool m_asShown = true;
    std::unique_ptr<ByteArrayInputStorage> m_imtStorage;
    /// The page's data gathered in memory (null when every object reads the file) and its storage; the
    /// canvas takes a share of the block.
    std::shared_ptr<const std::vector<uint8_t>> m_pageData;
    std::unique_ptr<ByteArrayInputStorage> m_pageDataStorage;
    bool m_recordsOnly = false;
    bool m_thumbnailInMemory = false;
    /// The page paints nothing: its canvas is its box, white, made without the IMT reader.
    bool m_blank = false;
};
