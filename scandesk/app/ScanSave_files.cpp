// The files of a save: claiming a name for a writer (with the overwrite question), the TIFF a
// high-compression save writes before its conversion, and the checks of free space and file size.

#include <cstdint>
#include <string>

#include "common/LogWriter.h"
#include "common/PathFunctions.h"
#include "resources/scandesk/resource.h"
#include "scandesk/app/CreateFailure.h"
#include "scandesk/app/SaveFileNames.h"
#include "scandesk/app/ScanSave.h"

namespace {

/// Largest file the save accepts: 2^31 - 2 bytes.
constexpr uint64_t kMaxFileBytes = 2147483646u;
/// The names a high-compression save tries for its TIFF: the chosen one and "~1" to "~9999".
constexpr int kIntermediateNames = 10000;

// The PDF a high-compression save makes of its TIFF: the TIFF's path up to its last "." with ".pdf".
std::string mrcPdfPathOf(const std::string& tiff) {
    const size_t dot = tiff.rfind('.');
    return (dot == std::string::npos ? tiff : tiff.substr(0, dot)) + ".pdf";
}

// Takes `path` for a writer by creating it empty; false when that fails, ERROR_FILE_EXISTS telling
// of a file or folder of that name.
bool createEmpty(const std::string& path) {
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file); // an empty file stays until the writer takes it
    return true;
}

// Takes the name of the TIFF a high-compression save writes before its conversion: `tiff` itself
// when no file has that name, else the first free "<name>~<n>.tif" beside it, so that a file of the
// person's is neither overwritten nor deleted with the TIFF. True with `tiff` the name made empty
// for the writer; false with `tiff` the name that could not be made and `error` the system's reason,
// read from that create itself (ERROR_FILE_EXISTS when every name is taken).
bool takeIntermediateTiff(std::string& tiff, DWORD* error) {
    const size_t dot = tiff.rfind('.');
    const std::string stem = dot == std::string::npos ? tiff : tiff.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : tiff.substr(dot);
    *error = ERROR_FILE_EXISTS;
    for (int n = 0; n < kIntermediateNames; ++n) {
        const std::string name = n == 0 ? tiff : stem + "~" + std::to_string(n) + extension;
        if (createEmpty(name)) {
            tiff = name;
            return true;
        }
        *error = GetLastError();
        if (*error != ERROR_FILE_EXISTS) {
            tiff = name;
            return false;
        }
    }
    return false;
}

} // namespace

ScanSave::FileAttributesQuery ScanSave::s_fileAttributesQuery = &GetFileAttributesExA;
ScanSave::FreeSpaceQuery ScanSave::s_freeSpaceQuery = &ScanSave::FreeSpaceOf;

ScanSave::FileClaim ScanSave::ClaimFile(SaveSession& session, std::string& path, int& overwriteAll,
                                        int pageIndex, std::string* failure) {
    if (createEmpty(path))
        return FileClaim::Taken;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS) {
        // Nothing to overwrite: the file cannot be made, and the reason is the system's own (a
        // name too long, a folder that takes no file or is gone, a full disk).
        WriteLog("%s# %s cannot be created (%lu)", "ScanSave::ClaimFile", path.c_str(),
                 static_cast<unsigned long>(error));
        *failure = CreateFailureText(error, path);
        return FileClaim::Refused;
    }
    // Only a file is offered for overwriting: a folder, a link that leads nowhere, a named pipe, a
    // socket or a device cannot be replaced by one, and a page taken for it would be lost.
    const NameHolder holder = HolderOfName(path);
    if (holder == NameHolder::Nothing) {
        // Gone since the create above: the name is free, or cannot be made for its own reason.
        if (createEmpty(path))
            return FileClaim::Taken;
        const DWORD again = GetLastError();
        WriteLog("%s# %s cannot be created (%lu)", "ScanSave::ClaimFile", path.c_str(),
                 static_cast<unsigned long>(again));
        *failure = CreateFailureText(again, path);
        return FileClaim::Refused;
    }
    if (holder != NameHolder::File) {
        WriteLog("%s# %s is no file: not overwritten", "ScanSave::ClaimFile", path.c_str());
        *failure = NameHolderText(holder, path);
        return FileClaim::Refused;
    }
    if (!overwriteAll) {
        int cancel = 0;
        if (!session.AskOverwrite(path, overwriteAll, cancel, pageIndex))
            return cancel ? FileClaim::Cancelled : FileClaim::Skipped;
    }
    if (!DeleteFileA(path.c_str())) {
        // The file stays as it was (open in another program, in a folder that takes no change).
        const DWORD deleteError = GetLastError();
        WriteLog("%s# %s cannot be replaced (%lu)", "ScanSave::ClaimFile", path.c_str(),
                 static_cast<unsigned long>(deleteError));
        *failure = CreateFailureText(deleteError, path);
        return FileClaim::Refused;
    }
    return FileClaim::Taken;
}

ScanSave::FileClaim ScanSave::TakeMultipageFile() {
    std::string& output = m_target.outputPath;
    if (m_target.fileType == SaveFileType::CompactPdf) {
        // The person is asked about the PDF the save makes, not the TIFF it writes first; the PDF
        // that is there stays untouched until the conversion replaces it.
        m_mrcPdf = mrcPdfPathOf(output);
        const NameHolder pdfHolder = HolderOfName(m_mrcPdf);
        if (pdfHolder == NameHolder::Folder || pdfHolder == NameHolder::Other) {
            // A folder (or a pipe, a device) of the PDF's name: no PDF can take it, and the pages
            // are not taken for one.
            WriteLog("%s# %s is no file: no PDF can be made under its name", "ScanSave::TakeMultipageFile",
                     m_mrcPdf.c_str());
            m_session.Tell(NameHolderText(pdfHolder, m_mrcPdf), true);
            return FileClaim::Refused;
        }
        std::string asked = m_mrcPdf;
        int cancel = 0;
        if (PathExists(asked.c_str()) && !m_session.AskOverwrite(asked, m_overwriteAll, cancel, 0))
            return FileClaim::Cancelled;
        DWORD error = ERROR_SUCCESS;
        if (!takeIntermediateTiff(output, &error)) {
            WriteLog("%s# %s cannot be created (%lu)", "ScanSave::TakeMultipageFile", output.c_str(),
                     static_cast<unsigned long>(error));
            m_session.Tell(CreateFailureText(error, output), true);
            return FileClaim::Refused;
        }
    } else {
        std::string failure;
        const FileClaim claim = ClaimFile(m_session, output, m_overwriteAll, 0, &failure);
        if (claim == FileClaim::Refused)
            m_session.Tell(failure, true);
        if (claim != FileClaim::Taken)
            return claim;
    }
    WriterKind kind = WriterKind::MultipageTiff;
    WriterKindOf(m_target.fileType, &kind);
    MakeWriter(kind);
    m_currentFile = output;
    return FileClaim::Taken;
}

bool ScanSave::FreeSpaceOf(const std::string& folder, uint64_t* freeBytes) {
    ULARGE_INTEGER free{};
    if (!GetDiskFreeSpaceExA(folder.c_str(), &free, nullptr, nullptr))
        return false;
    *freeBytes = free.QuadPart;
    return true;
}

bool ScanSave::PageFitsTheDisk(const std::string& pageFile, const TW_IMAGEINFO& info, int colourKind,
                               int pageNumber) const {
    const uint64_t width = static_cast<uint64_t>(info.ImageWidth > 0 ? info.ImageWidth : 0);
    const uint64_t rowBytes = (static_cast<uint64_t>(info.BitsPerPixel) * width + 7) / 8;
    const uint64_t rows = static_cast<uint64_t>(info.ImageLength > 0 ? info.ImageLength : 0);
    const uint64_t pageNeeds =
        LeastBytesOfPage(m_target.fileType, m_target.options, colourKind, rowBytes, rows);
    uint64_t freeBytes = 0;
    if (!s_freeSpaceQuery(FolderOf(pageFile), &freeBytes) || freeBytes >= pageNeeds)
        return true;
    WriteLog("%s# page %d of %s needs at least %llu bytes, %llu are free: the save stops",
             "ScanSave::PageFitsTheDisk", pageNumber, pageFile.c_str(),
             static_cast<unsigned long long>(pageNeeds), static_cast<unsigned long long>(freeBytes));
    return false;
}

bool ScanSave::CheckFileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!s_fileAttributesQuery(path.c_str(), GetFileExInfoStandard, &data)) {
        WriteLog("%s# GetFileAttributesEx(%s) failed %lu", "ScanSave::CheckFileSize", path.c_str(),
                 static_cast<unsigned long>(GetLastError()));
        return false;
    }
    // The whole size: a file of 4 GiB and a few bytes is too big, not a few bytes long.
    const uint64_t size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    if (size <= kMaxFileBytes)
        return false;
    WriteLog("%s# %s too big (%llu)", "ScanSave::CheckFileSize", path.c_str(),
             static_cast<unsigned long long>(size));
    return true;
}
