#include "compactpdf/interface/KQChecks.h"

#include "compactpdf/interface/CompactpdfLog.h"
#include "compactpdf/interface/CompactpdfSettings.h"
#include "compactpdf/interface/KQJob.h"
#include "compactpdf/interface/KQMRCPDF.h"

#include <sys/stat.h>

#include <cstdint>

namespace kqcheck {

namespace {

/// name in the non-empty folder, a backslash between them unless the folder ends in one.
std::string in_folder(const std::string& folder, const std::string& name) {
    return folder.back() == '\\' ? folder + name : folder + "\\" + name;
}

} // namespace

int check_file(const std::string& name, const std::string& folder) {
    std::string path = name;
    if (!folder.empty() && name.empty()) {
        path = folder;
        while (!path.empty() && path.back() == '\\') {
            path.pop_back();
        }
    } else if (!folder.empty()) {
        path = in_folder(folder, name);
    }
    // With an empty name the path is the folder itself: something else than a folder (a regular file)
    // holds no parameter files.
    struct stat st {};
    const bool found = !path.empty() && ::stat(kq_native_path(path).c_str(), &st) == 0 &&
                       (!name.empty() || S_ISDIR(st.st_mode));
    const int result = found ? 0 : KQ_NO_DIRECTORY;
    if (result != 0) {
        kqlog::log_result("check_file", result, "");
    }
    return result;
}

int check_page_desc(const unsigned char* pixels, const KQPageDesc* page) {
    if (page == nullptr || page->version > 1) {
        return KQ_UNSUPPORT_PARAM;
    }
    if (page->colour != 0 && page->colour != 1) {
        return KQ_INVALID_C_SPACE;
    }
    if ((page->colour == 0 && page->num_p != 3) || (page->colour == 1 && page->num_p != 1)) {
        return KQ_INVALID_NUM_P;
    }
    if (page->bits != 8) {
        return KQ_INVALID_BITS;
    }
    if (page->interleave != 0 && page->interleave != 1) {
        return KQ_INVALID_INTLV;
    }
    // Beyond the descriptor's own fields: no pixels, an empty page or no resolution would reach a
    // division or a read through null; the page is refused as an unusable parameter.
    if (pixels == nullptr || page->width <= 0 || page->height <= 0 || page->dpi <= 0 ||
        int64_t(page->width) * page->height * page->num_p > INT32_MAX) {
        return KQ_UNSUPPORT_PARAM;
    }
    return 0;
}

std::string cfg_file_path(const std::string& name) {
    const std::string& folder = kqjob::cfg_directory();
    return folder.empty() ? name : in_folder(folder, name);
}

} // namespace kqcheck
