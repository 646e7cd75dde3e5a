#pragma once
#include "compactpdf/rst/pdf/RstWritePDFManager.h"

#include <memory>
#include <string>
#include <vector>

class FileOutputStorage;

/// The manager of a linearised document. The pages are written as an ordinary document into a temporary
/// file while the manager notes which objects each page owns; destroy() finishes that document and
/// rewrites it, linearised, into the caller's storage. Should the document not have the form the
/// rewriting expects, it is copied unlinearised and a warning (3) is reported. The temporary file is
/// made with a name nobody can predict, in the system's temporary folder (TMPDIR, else /tmp), readable
/// by its owner only, and removed when the manager goes, whatever happened.
class RstWritePDFGetLinearInfoManager : public RstWritePDFManager {
public:
    /// Null or bad storage: -2 under "RstWritePDFGetLinearInfoManager::create"; no temporary file: -1
    /// under "RstWritePDFGetLinearInfoManager::create() --- failed to generate temporary file !".
    static RstWritePDFGetLinearInfoManager* create(OutputStorage* storage, const RstPDFDocumentInfo* info);

    ~RstWritePDFGetLinearInfoManager() override;
    /// Finishes the temporary document and, when its last page was complete, writes the final one; then
    /// deletes the manager. A short write to the final storage reports -11 under
    /// "RstWritePDFGetLinearInfoManager::destroy()".
    void destroy() override;
    void write_page_object(const RstHeader& page, RstRead* thumbnail, int resolution,
                           unsigned rotation) override;

    /// The temporary file's name (empty once removed).
    const std::string& temporary_path() const { return m_path; }

private:
    RstWritePDFGetLinearInfoManager(std::unique_ptr<FileOutputStorage> temporary, std::string path,
                                    OutputStorage* final_storage, const RstPDFDocumentInfo& info);
    void write_final();
    void remove_temporary();

    struct PageNote {
        int first_number;
        int contents;
        std::vector<int> thumbnail;
    };
    std::vector<PageNote> m_pages;
    std::unique_ptr<FileOutputStorage> m_temporary;
    std::string m_path;
    OutputStorage* m_final;
};
