#pragma once

#include "compactpdf/rst/tiff/RstReadTIFFTagsBase.h"
#include "compactpdf/rst/tiff/RstTIFF6Header.h"

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

/// The reading side of an image header: the directory of one page, the headers of its SubIFDs and the
/// header of the next page of the chain (all owned). Directory offsets already read in one walk are not
/// read again, so a chain or SubIFD tree that loops back ends instead of running forever.
class RstReadTIFFHeaderBase : public RstReadTIFFTagsBase {
public:
    /// Deepest SubIFD nesting followed.
    static constexpr int kMaxSubIFDDepth = 8;

    RstReadTIFFHeaderBase() = default;
    /// Destroys the children, then the chain of following pages one by one (no recursion along it).
    ~RstReadTIFFHeaderBase() override;

    /// A new, empty header for a following page or a SubIFD; null when out of memory.
    virtual RstReadTIFFHeaderBase* new_header() = 0;
    /// The header model this record fills.
    virtual RstTIFF6Header* target_header() = 0;

    /// Reads page n (1-based, 0 taken as 1) with or without its SubIFDs; read_status -12 for a storage
    /// that is not TIFF, -206 when the chain ends before page n. Answers the bytes the position advanced.
    int32_t read_page(InputStorage* storage, uint32_t n, bool children, uint8_t flags);
    /// Whether a directory of this NewSubfileType is a page of its own: not a reduced-resolution copy of an
    /// image (bit 0: GDAL's overviews, a thumbnail, a pyramid level) nor a transparency mask (bit 2), which
    /// viewers do not show as pages. Bit 1 (a page of a multipage file) and the others leave it a page.
    static bool is_page_subfile_type(uint32_t newSubfileType) { return (newSubfileType & kNoPageTypes) == 0; }
    /// Whether the directory this header read is a page of its own (is_page_subfile_type of its
    /// NewSubfileType): the first directory of a chain is read whatever it is.
    bool is_page() { return is_page_subfile_type(target_header()->new_subfile_type); }
    /// Which directories after the first read_all_pages links into the chain.
    enum class Chain {
        EveryDirectory,
        /// Only the directories that are pages (is_page_subfile_type): the others are passed over unread,
        /// whatever they hold.
        PagesOnly,
    };
    /// Reads page 1 with its SubIFDs and then every following directory of the chain as a linked header;
    /// the walk ends at the first page whose read_status is 0 or below. A following directory whose reading
    /// raises a status (a page it refuses) is left out of the chain, which ends before it, and its status
    /// is kept as chain_end_status(); page 1's own status is raised to the caller.
    int32_t read_all_pages(InputStorage* storage, uint8_t flags, Chain chain = Chain::EveryDirectory);
    /// The status that cut the chain of read_all_pages short at a directory refused; 0 when the chain
    /// ended where the file's offsets end it (or where they loop back).
    int32_t chain_end_status() const { return m_chainEndStatus; }
    /// Reads the directory at offset (and its SubIFDs when children is set); 0 when it cannot be read.
    int32_t read(InputStorage* storage, uint32_t mark, uint32_t offset, bool children, uint8_t flags);

    const std::vector<std::unique_ptr<RstReadTIFFHeaderBase>>& children() const { return m_children; }
    RstReadTIFFHeaderBase* next_page() const { return m_next.get(); }

private:
    /// The NewSubfileType bits of a directory that is no page: reduced-resolution copy (1), mask (4).
    static constexpr uint32_t kNoPageTypes = 1u | 4u;

    int32_t read_tree(InputStorage* storage, uint32_t mark, uint32_t offset, bool children, uint8_t flags,
                      std::set<uint32_t>& visited, int depth);

    std::vector<std::unique_ptr<RstReadTIFFHeaderBase>> m_children;
    std::unique_ptr<RstReadTIFFHeaderBase> m_next;
    /// Where the directory of this header was read from.
    uint32_t m_offset = 0;
    int32_t m_chainEndStatus = 0;
};
