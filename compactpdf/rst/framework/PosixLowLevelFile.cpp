#include "compactpdf/rst/framework/PosixLowLevelFile.h"

#include <fcntl.h>
#include <sys/stat.h>

bool PosixLowLevelFile::open_for_reading(const std::string& path) {
    close_descriptor();
    m_path = path;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return m_fd >= 0;
}

bool PosixLowLevelFile::open_for_writing(const std::string& path) {
    close_descriptor();
    m_path = path;
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return m_fd >= 0;
}
