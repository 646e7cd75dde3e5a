/*
 * Writes an ordinary PDF into a temporary file while noting, page by page, the number, length and
 * references of the objects written, then turns those records into a linearised document in the
 * final storage. The overrides share one pattern: remember the size of the cross-reference table,
 * let the base class write, then have written_since() measure what was added and file it under the
 * current page or thumbnail. destroy() ends the temporary file and starts the second pass, which
 * either copies the recorded objects or hands the pages to an installed rewriter. When the second
 * pass fails, the temporary file's plain document goes to the final storage instead. The final
 * storage receives nothing before destroy().
 */
#include "compactpdf/rst/pdf/RstWritePDFGetLinearInfoManager.h"

#include "compactpdf/rst/framework/FileOutputStorage.h"
#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/pdf/PdfReport_internal.h"
#include "compactpdf/rst/pdf/RstWritePDFConvertLinearManager.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Shared by all managers of the process; while it is null, write_final() takes the copying route.
RstLinearPageRewriter linear_page_rewriter = nullptr;

// The folder for temporary files: TMPDIR when it names an absolute path, else /tmp.
std::string linear_temporary_folder() {
    const char* folder = std::getenv("TMPDIR");
    if (folder != nullptr && folder[0] == '/') {
        return folder;
    }
    return "/tmp";
}

// Appends the whole file to out. On a read error it returns false, and out may already hold the
// part read so far.
bool linear_read_file(const std::string& path, std::string& out) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    char block[65536];
    size_t n = 0;
    while ((n = std::fread(block, 1, sizeof block, file)) > 0) {
        out.append(block, n);
    }
    // fread() returns 0 both at the end of the file and on an error, so only ferror() tells a
    // complete read from a broken one.
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

} // namespace

// The hook is looked up when a document is ended, not when its manager is created, so it has to be
// set before destroy(). Null switches rewriting off.
void RstWritePDFGetLinearInfoManager::set_page_rewriter(RstLinearPageRewriter rewriter) {
    linear_page_rewriter = rewriter;
}

RstLinearPageRewriter RstWritePDFGetLinearInfoManager::page_rewriter() {
    return linear_page_rewriter;
}

// The base is initialised before the members, so temporary.get() is read while the parameter still
// owns the storage; the move into m_temporary comes after. The final storage is only pointed to,
// not owned.
RstWritePDFGetLinearInfoManager::RstWritePDFGetLinearInfoManager(std::unique_ptr<FileOutputStorage> temporary,
                                                                 std::string path,
                                                                 OutputStorage* final_storage,
                                                                 const RstPDFDocumentInfo& infoIn)
    : RstWritePDFManager(temporary.get(), infoIn), m_temporary(std::move(temporary)), m_path(std::move(path)),
      m_final(final_storage) {}

RstWritePDFGetLinearInfoManager* RstWritePDFGetLinearInfoManager::create(OutputStorage* storage,
                                                                         const RstPDFDocumentInfo* infoIn) {
    if (storage == nullptr || storage->bad()) {
        pdf_writer::report(INVALID_PARAM, "RstWritePDFGetLinearInfoManager::create");
        return nullptr;
    }
    // mkstemp() replaces the six X in place, so path holds the real file name only after the call.
    std::string path = linear_temporary_folder() + "/tmprstpdfXXXXXX";
    // mkstemp makes the file itself (owner-only, never an existing one), so nobody can take the name first.
    const int fd = ::mkstemp(path.data());
    if (fd < 0) {
        pdf_writer::report(
            NOT_ENOUGH_MEMORY,
            "RstWritePDFGetLinearInfoManager::create() --- failed to generate temporary file !");
        return nullptr;
    }
    std::unique_ptr<FileOutputStorage> temporary;
    // An exception from opening ends in the same branch as a bad storage, so the file mkstemp()
    // made is removed in both cases.
    try {
        temporary = std::make_unique<FileOutputStorage>(path);
    } catch (...) {
        temporary.reset();
    }
    ::close(fd);
    if (!temporary || temporary->bad()) {
        ::unlink(path.c_str());
        pdf_writer::report(NOT_ENOUGH_MEMORY, "RstWritePDFGetLinearInfoManager::create()");
        return nullptr;
    }
    const RstPDFDocumentInfo defaults;
    // From here the manager owns the file and removes it whatever happens.
    std::unique_ptr<RstWritePDFGetLinearInfoManager> manager(
        new (std::nothrow) RstWritePDFGetLinearInfoManager(std::move(temporary), path, storage,
                                                           infoIn != nullptr ? *infoIn : defaults));
    // The constructor was given a copy of path, so the name is still here to unlink when no
    // manager exists to do it.
    if (!manager) {
        ::unlink(path.c_str());
        pdf_writer::report(NOT_ENOUGH_MEMORY, "RstWritePDFGetLinearInfoManager::create()");
        return nullptr;
    }
    // Returning destroys the manager, and its destructor closes and removes the temporary file.
    if (!manager->initialize()) {
        manager->state = STATE_FINISHED;
        pdf_writer::report(NOT_ENOUGH_MEMORY, "RstWritePDFGetLinearInfoManager::create()");
        return nullptr;
    }
    return manager.release();
}

// Deleting the manager directly drops the document: nothing goes to the final storage, since only
// destroy() starts the second pass.
RstWritePDFGetLinearInfoManager::~RstWritePDFGetLinearInfoManager() {
    // The base would finish into the temporary storage, which goes with this object: end it here.
    state = STATE_FINISHED;
    remove_temporary();
}

// Clearing the path makes a second call harmless: a file made later under the same name is not
// unlinked.
void RstWritePDFGetLinearInfoManager::remove_temporary() {
    if (m_temporary) {
        m_temporary->close();
    }
    if (!m_path.empty()) {
        ::unlink(m_path.c_str());
        m_path.clear();
    }
}

// Measures the objects whose table entries were added from index from on. Lengths come from
// positions alone: each object runs to the start of the next one, the last to the current end of
// the storage. With offsets 1000 and 1250 and the end at 1300, the lengths are 250 and 50. The
// caller must take from before the base class writes, and ask before anything else is written.
std::vector<RstLinearObjectEntry> RstWritePDFGetLinearInfoManager::written_since(size_t from,
                                                                                 int skip) const {
    std::vector<std::pair<int32_t, int32_t>> placed; // offset, number
    const std::vector<pdf_xref_entry>& entries = xref.entries();
    for (size_t k = from; k < entries.size(); ++k) {
        // A skip of 0 leaves nothing out, so callers without a provisional entry can omit it.
        if (entries[k].number != skip || skip == 0) {
            placed.emplace_back(entries[k].offset, entries[k].number);
        }
    }
    // Table order need not be file order; without sorting by offset, the differences below could
    // be negative or span several objects.
    std::sort(placed.begin(), placed.end());
    std::vector<RstLinearObjectEntry> out;
    for (size_t k = 0; k < placed.size(); ++k) {
        RstLinearObjectEntry e;
        e.number = placed[k].second;
        const int32_t end = k + 1 < placed.size() ? placed[k + 1].first : storage()->tell();
        e.length = end - placed[k].first;
        out.push_back(std::move(e));
    }
    return out;
}

void RstWritePDFGetLinearInfoManager::write_page_object(const RstHeader& page, RstRead* thumbnail,
                                                        int resolution, unsigned rotation) {
    // Taken before the base call, so that the entries added by that call, and no earlier ones,
    // count as this page's.
    const size_t from = xref.entries().size();
    RstWritePDFManager::write_page_object(page, thumbnail, resolution, rotation);
    const RstPDFObject& w = object_writer();
    RstLinearPageRecord record;
    for (RstLinearObjectEntry& e : written_since(from)) {
        // The numbers the page object prints; the palette is named by the image that uses it.
        e.references = {pages_number, w.contents, w.resources};
        if (thumbnail != nullptr) {
            e.references.push_back(w.thumbnail);
        }
        record.first_pass.page_objects.push_back(std::move(e));
    }
    record.first_pass.has_thumbnail = thumbnail != nullptr;
    if (thumbnail == nullptr) {
        // Counts pages in a row without a thumbnail. For the pages without, without, with,
        // without, the current run goes 1, 2, 0, 1 and the longest stays 2. The second pass
        // receives the longest run for its hint tables.
        m_longestRun = std::max(m_longestRun, ++m_currentRun);
    } else {
        m_currentRun = 0;
    }
    m_pageRecords.push_back(std::move(record));
    // One option set per page, in step with m_pageRecords; drop_page() cuts both to the same
    // count. The values are read after the base call, when the object writer holds this page's.
    m_pageOptions.emplace_back(w.resolution, false, rotation, w.x_offset, w.y_offset, w.page_width,
                               w.page_height);
}

void RstWritePDFGetLinearInfoManager::write_page_contents(const RstHeader& image) {
    const size_t from = xref.entries().size();
    RstWritePDFManager::write_page_contents(image);
    const RstPDFObject& w = object_writer();
    // References are listed because renumbering can change their digit count and with it the
    // object's length. The stream names its length object, the resources name the image; other
    // objects are recorded without references.
    for (RstLinearObjectEntry& e : written_since(from)) {
        if (e.number == w.contents) {
            e.references = {w.contents_length};
        } else if (e.number == w.resources) {
            e.references = {w.image};
        }
        current_lists().page_objects.push_back(std::move(e));
    }
}

bool RstWritePDFGetLinearInfoManager::write_canvas_contents(const RstHeader& page, RstMRCCanvas& canvas) {
    // One canvas page is enough to rule out the page rewriter for the whole document.
    m_onlyJpegPages = false;
    const size_t from = xref.entries().size();
    // The result is held back until the objects are recorded, so even a failed call leaves its
    // entries in the lists.
    const bool written = RstWritePDFManager::write_canvas_contents(page, canvas);
    const RstPDFObject& w = object_writer();
    for (RstLinearObjectEntry& e : written_since(from)) {
        if (e.number == w.contents) {
            e.references = {w.contents_length};
        } else if (e.number == w.resources) {
            w.append_xobject_numbers(e.references);
        }
        // The reserved image pair of a canvas without objects is written as two empty objects.
        const bool reserved = e.number == w.image || e.number == w.image_length;
        (reserved ? current_lists().images : current_lists().page_objects).push_back(std::move(e));
    }
    return written;
}

void RstWritePDFGetLinearInfoManager::begin_image(const RstHeader& image) {
    // The rewriter route is kept for documents whose images are all JPEG without a colour map; one
    // other image switches it off.
    if (image.coding != RstHeader::CODING_JPEG || image.colormap) {
        m_onlyJpegPages = false;
    }
    const size_t from = xref.entries().size();
    RstWritePDFManager::begin_image(image);
    const RstPDFObject& w = object_writer();
    // The image's length is known when it ends; its length object's entry is provisional until then.
    for (RstLinearObjectEntry& e : written_since(from, w.image_length)) {
        if (e.number == w.image) {
            // The image is the last object begun, so its measured length reaches to the current
            // end, and subtracting gives back its start: end 5120 less length 120 is 5000.
            // end_image() measures the full length from there.
            m_imagePosition = storage()->tell() - e.length;
        } else {
            current_lists().page_objects.push_back(std::move(e));
        }
    }
}

void RstWritePDFGetLinearInfoManager::end_image() {
    // In these states, or before any page, there is no open image to record; adding a pair here
    // would put it in the lists twice or without a page.
    if (state == STATE_PAGE_DONE || state == STATE_IMAGE_ENDING || m_pageRecords.empty()) {
        RstWritePDFManager::end_image();
        return;
    }
    RstWritePDFManager::end_image();
    const RstPDFObject& w = object_writer();
    // The length object's latest entry: it was written last, near the table's end.
    int32_t lengthPosition = storage()->tell();
    const std::vector<pdf_xref_entry>& entries = xref.entries();
    // Searched from the back because the same number may also have an earlier, provisional entry.
    // If none is found, the length object counts as empty and the image runs to the current end.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        if (entry->number == w.image_length) {
            lengthPosition = entry->offset;
            break;
        }
    }
    RstLinearObjectEntry image;
    image.number = w.image;
    image.references = {w.image_length};
    if (w.palette != 0) {
        image.references.push_back(w.palette);
    }
    // With the image at 5000, its length object at 9000 and the end at 9020, the image gets 4000
    // bytes and the length object 20.
    image.length = lengthPosition - m_imagePosition;
    RstLinearObjectEntry length;
    length.number = w.image_length;
    length.length = storage()->tell() - lengthPosition;
    current_lists().images.push_back(std::move(image));
    current_lists().images.push_back(std::move(length));
}

namespace {

/// Pairs of an object and its length object: the first of each pair refers to the second.
void link_pairs(std::vector<RstLinearObjectEntry>& entries, size_t first) {
    for (size_t k = first; k + 1 < entries.size(); k += 2) {
        entries[k].references = {entries[k + 1].number};
    }
}

} // namespace

void RstWritePDFGetLinearInfoManager::add_unmasked_image(RstRead* reader) {
    const size_t from = xref.entries().size();
    // The colour map is looked up before the base class gets the reader and consumes its data.
    const bool indexed = reader != nullptr && RstHeader(reader).colormap;
    RstWritePDFManager::add_unmasked_image(reader);
    std::vector<RstLinearObjectEntry> written = written_since(from);
    if (m_pageRecords.empty()) {
        return;
    }
    size_t first = 0;
    // An image and its length object make two entries; a third can only be the palette, which lies
    // first in the file and belongs with the page's objects, not in the image pairs.
    if (written.size() == 3) {
        // A palette before the first image.
        current_lists().page_objects.push_back(written[0]);
        first = 1;
    }
    link_pairs(written, first);
    // Has to follow link_pairs(), which would overwrite it. The number comes from the object
    // writer, so it does not depend on the palette having been written by this call.
    if (indexed && first < written.size()) {
        written[first].references.push_back(object_writer().palette);
    }
    current_lists().images.insert(current_lists().images.end(), written.begin() + static_cast<long>(first),
                                  written.end());
}

void RstWritePDFGetLinearInfoManager::add_masked_image(RstRead* mask, RstRead* image) {
    const size_t from = xref.entries().size();
    RstWritePDFManager::add_masked_image(mask, image);
    std::vector<RstLinearObjectEntry> written = written_since(from);
    if (m_pageRecords.empty()) {
        return;
    }
    // The image names its length object and its mask; the mask, of direct length, names nothing.
    if (written.size() == 3) {
        // The entries are in file order: image, its length object, mask. With any other count they
        // are recorded without references.
        written[0].references = {written[1].number, written[2].number};
    }
    current_lists().masked_images.insert(current_lists().masked_images.end(), written.begin(), written.end());
}

// Stencil objects are recorded without references, so only their own number can change their
// planned length.
void RstWritePDFGetLinearInfoManager::add_masked_color(RstRead* mask,
                                                       const RstMRCCanvas::ConstantColor& color,
                                                       const RstColorType* colorType) {
    const size_t from = xref.entries().size();
    RstWritePDFManager::add_masked_color(mask, color, colorType);
    std::vector<RstLinearObjectEntry> written = written_since(from);
    if (m_pageRecords.empty()) {
        return;
    }
    current_lists().stencils.insert(current_lists().stencils.end(), written.begin(), written.end());
}

bool RstWritePDFGetLinearInfoManager::add_thumbnail(RstRead* reader) {
    const size_t from = xref.entries().size();
    const bool added = RstWritePDFManager::add_thumbnail(reader);
    RstLinearThumbnailRecord record;
    record.first_pass = written_since(from);
    link_pairs(record.first_pass, 0);
    // A record is added even when the base class reports failure, so there is one record per call.
    m_thumbnailRecords.push_back(std::move(record));
    return added;
}

// Remembers the list sizes and running values as they stand, so that drop_page() can return to
// this point.
void RstWritePDFGetLinearInfoManager::mark_page() {
    RstWritePDFManager::mark_page();
    m_recordMark = RecordMark{m_pageRecords.size(), m_thumbnailRecords.size(), m_onlyJpegPages, m_longestRun,
                              m_currentRun};
}

// The records are cut back only after the base class has dropped its page; otherwise they would no
// longer match the temporary file. The flags and run counts go back too, so a dropped canvas page
// does not keep the document from the rewriter.
bool RstWritePDFGetLinearInfoManager::drop_page() {
    if (!RstWritePDFManager::drop_page()) {
        return false;
    }
    auto keep = [](auto& records, size_t count) {
        if (records.size() > count) {
            records.erase(records.begin() + static_cast<std::ptrdiff_t>(count), records.end());
        }
    };
    keep(m_pageRecords, m_recordMark.pages);
    keep(m_pageOptions, m_recordMark.pages);
    keep(m_thumbnailRecords, m_recordMark.thumbnails);
    m_onlyJpegPages = m_recordMark.only_jpeg_pages;
    m_longestRun = m_recordMark.longest_run;
    m_currentRun = m_recordMark.current_run;
    return true;
}

void RstWritePDFGetLinearInfoManager::destroy() {
    // A report of a failure may leave by an exception: the manager and its file go all the same.
    std::unique_ptr<RstWritePDFGetLinearInfoManager> self(this);
    // An image still open is ended first, since only a completed page lets the document through to
    // the second pass.
    if (state == STATE_IMAGE_BEGUN) {
        end_image();
    }
    // Must be read before finish(), which moves the state on. An incomplete last page or a
    // document without pages leaves the final storage untouched.
    const bool complete = state == STATE_PAGE_DONE && !m_pageRecords.empty();
    finish();
    if (complete) {
        write_final();
    }
}

void RstWritePDFGetLinearInfoManager::write_final() {
    // The document may begin behind data already in the storage; write_plain() comes back to this
    // position.
    const int32_t start = m_final->tell();
    bool linearised = false;
    try {
        // A rewriter that fails is not followed by an attempt at copying: both routes fall back to
        // the plain document.
        linearised = linear_page_rewriter != nullptr && m_onlyJpegPages ? rewrite_pages() : copy_pages();
    } catch (const RstStatus&) {
        // Reported already; the pages are all in the temporary file, so the document is still written.
        linearised = false;
    }
    if (!linearised) {
        write_plain(start);
    }
}

// Replaces whatever lies from start onwards with the temporary file's bytes, unchanged.
void RstWritePDFGetLinearInfoManager::write_plain(int32_t start) {
    m_temporary->close();
    std::string source;
    if (!linear_read_file(m_path, source)) {
        pdf_writer::report(IO_ERROR, "RstWritePDFGetLinearInfoManager::destroy()");
        return;
    }
    // Whatever the second pass wrote goes: the ordinary document takes its place, complete.
    const auto n = static_cast<int32_t>(source.size());
    // The second pass may have written more than the plain document needs. If it left 12000 bytes
    // and the plain one takes 10000, the last 2000 are cut off so that the file ends with its own
    // end marker.
    if (m_final->seek(start) != start || m_final->write(source.data(), n) != n ||
        (m_final->size() > m_final->tell() && !m_final->truncate())) {
        pdf_writer::report(IO_ERROR, "RstWritePDFGetLinearInfoManager::destroy()");
        return;
    }
    // Reported although the write succeeded, so that the caller learns that the document is
    // complete but not linearised.
    pdf_writer::report(REC_INVALID_DATA,
                       "RstWritePDFGetLinearInfoManager::destroy() --- document written unlinearised");
}

bool RstWritePDFGetLinearInfoManager::copy_pages() {
    m_temporary->close();
    std::string source;
    if (!linear_read_file(m_path, source)) {
        return false;
    }
    // Indexed directly by object number, hence one more slot than last_number; -1 marks a number
    // without an object in use.
    std::vector<int32_t> offsets(static_cast<size_t>(last_number) + 1, -1);
    for (const pdf_xref_entry& entry : xref.entries()) {
        if (entry.type == 'n' && entry.number > 0 && entry.number <= last_number) {
            // A later entry for the same number replaces an earlier one, so an image's length
            // object ends up with its final offset, not the provisional one.
            offsets[static_cast<size_t>(entry.number)] = entry.offset;
        }
    }
    // Checked before the writer is created, because creating it already writes the head of the
    // file. A mismatch found here leaves the final storage as it was.
    if (!RstWritePDFConvertLinearManager::copies_match_plan(source, offsets, m_pageRecords,
                                                            m_thumbnailRecords)) {
        return false;
    }
    // The second pass: every object planned, then written once into its final place.
    struct Ender {
        // Deletes instead of calling destroy(), which would finish the document; an early return
        // thus leaves it without an end, ready to be overwritten by write_plain().
        void operator()(RstWritePDFConvertLinearManager* m) const { delete m; }
    };
    std::unique_ptr<RstWritePDFConvertLinearManager, Ender> writer(RstWritePDFConvertLinearManager::create(
        m_final, m_pageRecords, m_thumbnailRecords, m_longestRun, &info));
    if (!writer) {
        return false;
    }
    // Pages come first and in recorded order, then the thumbnails: the writer takes the next
    // planned record at each call.
    for (size_t p = 0; p < m_pageRecords.size(); ++p) {
        if (!writer->copy_page(source, offsets)) {
            return false;
        }
    }
    for (size_t t = 0; t < m_thumbnailRecords.size(); ++t) {
        if (!writer->copy_thumbnail(source, offsets)) {
            return false;
        }
    }
    return finish_linear(writer.release());
}

bool RstWritePDFGetLinearInfoManager::rewrite_pages() {
    struct Ender {
        void operator()(RstWritePDFConvertLinearManager* m) const { delete m; }
    };
    std::unique_ptr<RstWritePDFConvertLinearManager, Ender> writer(RstWritePDFConvertLinearManager::create(
        m_final, m_pageRecords, m_thumbnailRecords, m_longestRun, &info));
    std::unique_ptr<InputStorage> input = m_temporary->to_input_storage();
    if (!writer || !input) {
        pdf_writer::report(NOT_ENOUGH_MEMORY, "RstWritePDFGetLinearInfoManager::destroy()");
        return false;
    }
    // The rewriter reads the pages back from the temporary file and feeds them to the writer,
    // guided by the options noted for each page.
    if (!linear_page_rewriter(*input, *writer, m_pageOptions)) {
        return false;
    }
    // The input on the temporary file is let go before the final document is ended.
    input.reset();
    return finish_linear(writer.release());
}

// Takes ownership, so the writer is gone on return whatever the result. False sends write_final()
// to the plain document.
bool RstWritePDFGetLinearInfoManager::finish_linear(RstWritePDFConvertLinearManager* owned) {
    std::unique_ptr<RstWritePDFConvertLinearManager> writer(owned);
    // The end is written only after a complete last page or thumbnail; a write that came out short leaves
    // no linearised document behind it.
    const bool complete = writer->is_page_done();
    writer->finish();
    // write_failed() is asked after finish(), so a short write in the page tree or the last
    // cross-reference section counts as well.
    return complete && !writer->write_failed();
}
