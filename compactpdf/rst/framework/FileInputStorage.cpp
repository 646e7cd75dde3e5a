/*
 * Reads a file through a POSIX descriptor, m_fd, which is negative while no file is open. Most
 * operations go to the descriptor helpers it inherits, while get makes its own system call.
 */
#include "compactpdf/rst/framework/FileInputStorage.h"

#include <cerrno>
#include <unistd.h>

FileInputStorage::FileInputStorage(const std::string& path) {
    if (!open(path))
        throw FileBase::file_open_error("FileInputStorage::FileInputStorage()");
}

FileInputStorage::~FileInputStorage() {
    close_descriptor();
}

bool FileInputStorage::open(const std::string& path) {
    return open_for_reading(path);
}

bool FileInputStorage::bad() const {
    return m_fd < 0;
}

void FileInputStorage::close() {
    close_descriptor();
}

int FileInputStorage::get() {
    unsigned char byte = 0;
    ssize_t got;
    // A signal can interrupt the call before a byte arrives; that is no read error, so the call is
    // repeated.
    do {
        got = ::read(m_fd, &byte, 1);
    } while (got < 0 && errno == EINTR);
    // End of file and a failed read both answer -1. The byte is unsigned, so 0xFF comes back as
    // 255 and stays distinct from it.
    return got == 1 ? byte : -1;
}

int32_t FileInputStorage::read(void* buf, int32_t n) {
    return PosixLowLevelIO::read(buf, n);
}

int32_t FileInputStorage::tell() {
    return position();
}

int32_t FileInputStorage::move(int32_t d) {
    return move_clamped(d);
}

int32_t FileInputStorage::size() {
    return end_offset();
}

bool FileInputStorage::rewind() {
    return raw_seek(0, SEEK_SET) == 0;
}

bool FileInputStorage::to_end() {
    return raw_seek(0, SEEK_END) >= 0;
}

int32_t FileInputStorage::seek(int32_t pos) {
    return seek_clamped(pos);
}

int32_t FileInputStorage::seek_from_end(int32_t d) {
    return seek_from_end_clamped(d);
}

std::string FileInputStorage::name() const {
    return m_path;
}
