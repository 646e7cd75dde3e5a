#include "compactpdf/rst/tiff/RstReadTIFFHeaderBase.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

RstReadTIFFHeaderBase::~RstReadTIFFHeaderBase() {
    m_children.clear();
    std::unique_ptr<RstReadTIFFHeaderBase> next = std::move(m_next);
    while (next) {
        std::unique_ptr<RstReadTIFFHeaderBase> after = std::move(next->m_next);
        next.reset();
        next = std::move(after);
    }
}

int32_t RstReadTIFFHeaderBase::read_page(InputStorage* storage, uint32_t n, bool children, uint8_t flags) {
    RstTIFF6Header* target = target_header();
    if (storage == nullptr)
        return 0;
    const int32_t start = storage->tell();
    RstTIFFFileHeader fh;
    if (!read_file_header(storage, fh)) {
        target->read_status = UNKNOWN_FORMAT;
        return storage->tell() - start;
    }
    if (n == 0)
        n = 1;
    RstTIFFDataInput in(storage, rst_tiff_byte_order_code(fh.byte_order));
    std::set<uint32_t> visited;
    uint32_t c = fh.first_ifd;
    for (uint32_t i = 1; i < n; ++i) {
        // A directory met twice means the chain loops: there is no page n.
        if (c == 0 || !visited.insert(c).second || c > 0x7FFFFFFFu ||
            storage->seek(static_cast<int32_t>(c)) != static_cast<int32_t>(c)) {
            target->read_status = INVALID_PAGE_NUMBER;
            return storage->tell() - start;
        }
        RstReadTIFFImageFileDirectory scratch;
        if (scratch.read(in, true) == 0) {
            target->read_status = INVALID_PAGE_NUMBER;
            return storage->tell() - start;
        }
        c = scratch.next_ifd_offset;
    }
    if (c == 0 || visited.count(c) != 0) {
        target->read_status = INVALID_PAGE_NUMBER;
        return storage->tell() - start;
    }
    std::set<uint32_t> tree;
    read_tree(storage, fh.byte_order, c, children, flags, tree, 0);
    return storage->tell() - start;
}

namespace {

/// Whether the directory at offset says by its NewSubfileType that it is no page of its own
/// (RstReadTIFFHeaderBase::is_page_subfile_type); its next-directory offset in `after`. False when the
/// directory cannot be read: its reading as a page then answers for it.
bool no_page_directory(InputStorage* storage, uint32_t mark, uint32_t offset, uint32_t& after) {
    if (offset > 0x7FFFFFFFu || storage->seek(static_cast<int32_t>(offset)) != static_cast<int32_t>(offset))
        return false;
    RstTIFFDataInput in(storage, rst_tiff_byte_order_code(mark));
    RstReadTIFFImageFileDirectory directory;
    if (directory.read(in, false) == 0)
        return false;
    for (const RstReadTIFFIFDEntry& entry : directory.entries) {
        if (entry.tag == 254 && entry.count == 1 &&
            !RstReadTIFFHeaderBase::is_page_subfile_type(entry.value())) {
            after = directory.next_ifd_offset;
            return true;
        }
    }
    return false;
}

} // namespace

int32_t RstReadTIFFHeaderBase::read_all_pages(InputStorage* storage, uint8_t flags, Chain chain) {
    if (storage == nullptr)
        return 0;
    const int32_t start = storage->tell();
    read_page(storage, 1, true, flags);
    RstTIFF6Header* first = target_header();
    // Each directory is read at most once: a chain that comes back to a page already read (the first one
    // included, also straight from itself) ends the pages there.
    std::set<uint32_t> visited = {m_offset};
    RstReadTIFFHeaderBase* h = this;
    uint32_t offset = m_directory.next_ifd_offset;
    while (h->target_header()->read_status > 0 && offset != 0) {
        if (!visited.insert(offset).second)
            break;
        uint32_t after = 0;
        if (chain == Chain::PagesOnly && no_page_directory(storage, first->byte_order, offset, after)) {
            offset = after;
            continue;
        }
        RstReadTIFFHeaderBase* next = h->new_header();
        if (next == nullptr) {
            first->read_status = NOT_ENOUGH_MEMORY;
            break;
        }
        h->m_next.reset(next);
        std::set<uint32_t> tree;
        try {
            next->read_tree(storage, first->byte_order, offset, true, flags, tree, 0);
        } catch (const RstStatus& status) {
            // The pages before the refused one stay readable; the caller answers for the one it lost.
            h->m_next.reset();
            m_chainEndStatus = status.status();
            break;
        }
        if (next->target_header()->read_status <= 0)
            break;
        h = next;
        offset = h->m_directory.next_ifd_offset;
    }
    return storage->tell() - start;
}

int32_t RstReadTIFFHeaderBase::read(InputStorage* storage, uint32_t mark, uint32_t offset, bool children,
                                    uint8_t flags) {
    std::set<uint32_t> visited;
    return read_tree(storage, mark, offset, children, flags, visited, 0);
}

int32_t RstReadTIFFHeaderBase::read_tree(InputStorage* storage, uint32_t mark, uint32_t offset, bool children,
                                         uint8_t flags, std::set<uint32_t>& visited, int depth) {
    if (storage == nullptr)
        return 0;
    const int32_t start = storage->tell();
    RstTIFF6Header* target = target_header();
    target->byte_order = mark;
    m_offset = offset;
    visited.insert(offset);
    if (read_ifd(storage, mark, offset, flags) == 0) {
        // A directory that could not be read at all (bad count, values past the end of the file) leaves
        // nothing to read the image by: the page is marked unreadable rather than left with defaults.
        if (m_directory.entries.empty() && target->read_status > 0)
            target->read_status = INVALID_DATA;
        return 0;
    }
    if (children && depth < kMaxSubIFDDepth) {
        const std::vector<uint32_t> subs = target->sub_ifds;
        m_children.clear();
        for (uint32_t sub : subs) {
            if (visited.count(sub) != 0)
                continue; // a SubIFD that points back into the tree
            RstReadTIFFHeaderBase* child = new_header();
            if (child == nullptr) {
                target->read_status = NOT_ENOUGH_MEMORY;
                break;
            }
            m_children.emplace_back(child);
            child->read_tree(storage, mark, sub, true, flags, visited, depth + 1);
        }
    }
    return storage->tell() - start;
}
