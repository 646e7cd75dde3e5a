#pragma once

#include "compactpdf/rst/framework/OutputStorage.h"
#include "compactpdf/rst/framework/RstWriteMultiPageManager.h"

#include <cstdint>

/// The page manager of a TIFF file that several writers fill one image after another. It knows whether the
/// image file header is written, how many images are finished and where the next-directory field of the
/// last directory lies, and links each new directory into the chain by patching that field. The storage
/// is the caller's; the manager never closes it.
///
/// Order: create; per image [file header when page_count() is 0 and write_file_header is set],
/// page_start(), directory, set_next_ifd_link(), strips, page_end(); then finish() for the status and
/// destroy().
class RstWriteTIFFMultiPageManager : public RstWriteMultiPageManager {
public:
    /// A manager with counters at 0; null after -2 when storage is null or bad. pageLimit 0 is unbounded, 1
    /// a single-image file; byteOrder 0x4D4D writes big-endian, anything else little-endian.
    static RstWriteTIFFMultiPageManager* create(OutputStorage* storage, uint32_t pageLimit,
                                                int32_t byteOrder);
    /// Terminates the chain; never raises (a failure there is lost: call finish() first to learn it).
    ~RstWriteTIFFMultiPageManager() override;

    /// Puts the storage at an even position for the next directory and links the previous directory to it.
    /// A failed skip or seek reports -11 and leaves the chain as it was.
    void page_start();
    /// Remembers the next-directory value and where it lies in the file, for the next image's link.
    void set_next_ifd_link(uint32_t value, uint32_t position) {
        m_linkValue = static_cast<int32_t>(value);
        m_linkPosition = static_cast<int32_t>(position);
    }
    /// Counts a finished image.
    void page_end() { ++m_pageCount; }
    /// Stores 0 into the last next-directory field when it holds anything else. Answers 1, or -11 after a
    /// report when the field could not be sought or written (a full disk).
    int32_t close_chain();
    /// The storage position, the page count and the last directory's link as they stand.
    void mark_page() override;
    /// Back to the mark: the storage cut back (seek and truncate), the last directory's next-directory
    /// field given its old value again, the page count and link as they were. A storage that cannot be
    /// cut back or patched reports -11 under "RstWriteTIFFMultiPageManager::drop_page()".
    bool drop_page() override;
    /// Finishes the document: close_chain with any raised status caught; answers 1 or the failure status.
    int32_t finish() noexcept;
    /// finish(), then deletes the manager.
    void destroy() override;

    bool write_file_header() const { return m_writeFileHeader; }
    uint32_t page_count() const { return m_pageCount; }
    uint32_t page_limit() const { return m_pageLimit; }
    int32_t byte_order() const { return m_byteOrder; }
    int32_t link_position() const { return m_linkPosition; }
    int32_t link_value() const { return m_linkValue; }

protected:
    RstWriteTIFFMultiPageManager(OutputStorage* storage, uint32_t pageLimit, int32_t byteOrder);

    bool m_writeFileHeader = true;

private:
    bool write_u32_at(int32_t position, uint32_t value);

    struct PageMark {
        bool set = false;
        int32_t position = 0;
        uint32_t page_count = 0;
        int32_t link_position = 0;
        int32_t link_value = 0;
    };
    PageMark m_mark;

    uint32_t m_pageCount = 0;
    uint32_t m_pageLimit;
    int32_t m_linkPosition = 0;
    int32_t m_byteOrder;
    int32_t m_linkValue = 0;
};

/// The manager of the layer images of a TIFF-FX page, placed behind the page's directory in the same file:
/// the same chaining, but it never writes the image file header.
class RstWriteTIFFChildMultiPageManager : public RstWriteTIFFMultiPageManager {
public:
    static RstWriteTIFFChildMultiPageManager* create(OutputStorage* storage, uint32_t pageLimit,
                                                     int32_t byteOrder);

private:
    RstWriteTIFFChildMultiPageManager(OutputStorage* storage, uint32_t pageLimit, int32_t byteOrder);
};
