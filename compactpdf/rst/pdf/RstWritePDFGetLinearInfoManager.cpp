#include "compactpdf/rst/pdf/RstWritePDFGetLinearInfoManager.h"

#include "compactpdf/rst/framework/FileOutputStorage.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/pdf/PdfReport_internal.h"
#include "compactpdf/rst/pdf/RstWritePDFConvertLinearManager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <unistd.h>

namespace {

// The folder for temporary files: TMPDIR when it names an absolute path, else /tmp.
std::string linear_temporary_folder() {
    const char* folder = std::getenv("TMPDIR");
    if (folder != nullptr && folder[0] == '/') {
        return folder;
    }
    return "/tmp";
}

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
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

} // namespace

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
    if (!manager) {
        ::unlink(path.c_str());
        pdf_writer::report(NOT_ENOUGH_MEMORY, "RstWritePDFGetLinearInfoManager::create()");
        return nullptr;
    }
    if (!manager->initialize()) {
        manager->state = STATE_FINISHED;
        pdf_writer::report(NOT_ENOUGH_MEMORY, "RstWritePDFGetLinearInfoManager::create()");
        return nullptr;
    }
    return manager.release();
}

RstWritePDFGetLinearInfoManager::~RstWritePDFGetLinearInfoManager() {
    // The base would finish into the temporary storage, which goes with this object: end it here.
    state = STATE_FINISHED;
    remove_temporary();
}

void RstWritePDFGetLinearInfoManager::remove_temporary() {
    if (m_temporary) {
        m_temporary->close();
    }
    if (!m_path.empty()) {
        ::unlink(m_path.c_str());
        m_path.clear();
    }
}

void RstWritePDFGetLinearInfoManager::write_page_object(const RstHeader& page, RstRead* thumbnail,
                                                        int resolution, unsigned rotation) {
    PageNote note{last_number + 1, 0, {}};
    RstWritePDFManager::write_page_object(page, thumbnail, resolution, rotation);
    note.contents = object_writer().contents;
    if (thumbnail != nullptr) {
        note.thumbnail = {object_writer().thumbnail, object_writer().thumbnail_length};
    }
    m_pages.push_back(std::move(note));
}

void RstWritePDFGetLinearInfoManager::destroy() {
    // A report of a failure may leave by an exception: the manager and its file go all the same.
    std::unique_ptr<RstWritePDFGetLinearInfoManager> self(this);
    if (state == STATE_IMAGE_BEGUN) {
        end_image();
    }
    const bool complete = state == STATE_PAGE_DONE && !m_pages.empty();
    finish();
    if (complete) {
        write_final();
    }
}

void RstWritePDFGetLinearInfoManager::write_final() {
    m_temporary->close();
    RstLinearSource source;
    if (!linear_read_file(m_path, source.bytes)) {
        pdf_writer::report(IO_ERROR, "RstWritePDFGetLinearInfoManager::destroy()");
        return;
    }
    source.xref_position = xref_position;
    source.info_number = info_number;
    source.catalog_number = catalog_number;
    source.pages_number = pages_number;
    source.offsets.assign(static_cast<size_t>(last_number) + 1, -1);
    for (const pdf_xref_entry& entry : xref.entries()) {
        if (entry.type == 'n' && entry.number > 0 && entry.number <= last_number) {
            source.offsets[static_cast<size_t>(entry.number)] = entry.offset;
        }
    }
    for (size_t p = 0; p < m_pages.size(); ++p) {
        const int end = p + 1 < m_pages.size() ? m_pages[p + 1].first_number : last_number + 1;
        std::vector<int> numbers;
        for (int n = m_pages[p].first_number; n < end; ++n) {
            const bool thumbnail = std::find(m_pages[p].thumbnail.begin(), m_pages[p].thumbnail.end(), n) !=
                                   m_pages[p].thumbnail.end();
            if (!thumbnail && source.offsets[static_cast<size_t>(n)] >= 0) {
                numbers.push_back(n);
            }
        }
        source.pages.push_back(std::move(numbers));
        source.contents.push_back(m_pages[p].contents);
        source.thumbnails.insert(source.thumbnails.end(), m_pages[p].thumbnail.begin(),
                                 m_pages[p].thumbnail.end());
    }
    std::string out;
    if (!RstWritePDFConvertLinearManager::build(source, out)) {
        // Nothing is lost: the ordinary document is complete and correct.
        pdf_writer::report(REC_INVALID_DATA,
                           "RstWritePDFGetLinearInfoManager::destroy() --- document written unlinearised");
        out.swap(source.bytes);
    }
    const auto n = static_cast<int32_t>(out.size());
    if (m_final->write(out.data(), n) != n) {
        pdf_writer::report(IO_ERROR, "RstWritePDFGetLinearInfoManager::destroy()");
    }
}
