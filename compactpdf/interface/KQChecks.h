#pragma once
// The checks of what the callers name: files and folders, the page descriptor of a Page call, and the
// path of a segmentation parameter file.

#include "compactpdf/interface/KQMRCPDF.h"

#include <string>

namespace kqcheck {

/// 0 when the folder + name exists (for an empty name: the folder alone, which must be a folder), else
/// 4098 (logged under "check_file").
int check_file(const std::string& name, const std::string& folder);
/// 0 or the descriptor's refusal code (4097, 4100 to 4103).
int check_page_desc(const unsigned char* pixels, const KQPageDesc* page);
/// The path of a parameter file: the cfg directory + "\" + name (name alone without a directory).
std::string cfg_file_path(const std::string& name);

} // namespace kqcheck
