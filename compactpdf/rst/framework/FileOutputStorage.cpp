/*
 * Writes a file through a POSIX descriptor and remembers failures in a flag that stays set. The
 * write, skip, rewind, to_end and truncate paths pass their outcome through note or note_written,
 * so a caller can make many calls and ask failed() once.
 */
#include "compactpdf/rst/framework/FileOutputStorage.h"

#include "compactpdf/rst/framework/FileInputStorage.h"

#include <limits>

#include <unistd.h>

FileOutputStorage::FileOutputStorage(const std::string& path) {
    if (!open_for_writing(path))
        throw FileBase::file_open_error("FileOutputStorage::FileOutputStorage()");
}

FileOutputStorage::~FileOutputStorage() {
    close_descriptor();
}

bool FileOutputStorage::bad() const {
    return m_fd < 0;
}

void FileOutputStorage::close() {
    close_descriptor();
}

int FileOutputStorage::put(int byte) {
    const unsigned char b = static_cast<unsigned char>(byte);
    return note(write_all(&b, 1) == 1) ? b : -1;
}

int32_t FileOutputStorage::write(const void* buf, int32_t n) {
    // For n <= 0 the expected count is 0, so a negative n is not itself held to be a short write.
    return note_written(write_all(buf, n), n > 0 ? n : 0);
}

int32_t FileOutputStorage::skip(int32_t n) {
    if (n <= 0)
        return 0;
    const int32_t old = position();
    const int32_t end = end_offset();
    if (!note(old >= 0 && end >= 0))
        return 0;
    // Added in 64 bits, because old + n can exceed the 32-bit range that the next test enforces.
    const int64_t target = int64_t{old} + n;
    if (!note(target <= std::numeric_limits<int32_t>::max()))
        return 0;
    if (target <= end) {
        // Inside what is written: only move, so that earlier bytes are not clobbered.
        return note(raw_seek(target, SEEK_SET) >= 0) ? n : 0;
    }
    // Beyond the end: one zero byte at the last position makes the gap a run of zero bytes.
    if (!note(raw_seek(target - 1, SEEK_SET) >= 0))
        return 0;
    const unsigned char zero = 0;
    const int32_t written = note_written(write_all(&zero, 1), 1);
    // Counts from the old position to where the file now stands. With old 10, n 5 and end 12, the
    // zero byte goes to offset 14 and the answer is 14 + 1 - 10 = 5; if it is not written, the
    // answer is 4.
    return static_cast<int32_t>(target - 1 + written - old);
}

int32_t FileOutputStorage::tell() {
    return position();
}

int32_t FileOutputStorage::size() {
    return end_offset();
}

bool FileOutputStorage::rewind() {
    return note(raw_seek(0, SEEK_SET) == 0);
}

bool FileOutputStorage::to_end() {
    return note(raw_seek(0, SEEK_END) >= 0);
}

int32_t FileOutputStorage::move(int32_t d) {
    return move_clamped(d);
}

bool FileOutputStorage::truncate() {
    const int64_t position = raw_tell();
    // Cuts the file at the current position, which ftruncate itself doesn't move. When the
    // position can't be read, the file is left as it is.
    return note(position >= 0 && ::ftruncate(m_fd, static_cast<off_t>(position)) == 0);
}

std::unique_ptr<InputStorage> FileOutputStorage::to_input_storage() {
    auto input = std::make_unique<FileInputStorage>();
    input->open(m_path);
    close();
    return input;
}

std::string FileOutputStorage::name() const {
    return m_path;
}
