/*
 * Reads a file through a stdio stream, leaving transfers and clamped positioning to the shared
 * POSIX base classes. What it adds is control over the stdio buffer: m_bufferSize records the size
 * set by the caller, with 0 for none, and both set_buffer_size and flush act on it.
 */
#include "compactpdf/rst/framework/BufferedFileInputStorage.h"

#include <memory>
#include <new>
#include <fcntl.h>
#include <unistd.h>

BufferedFileInputStorage::BufferedFileInputStorage(std::FILE* stream) {
    m_stream = stream;
}

BufferedFileInputStorage::~BufferedFileInputStorage() {
    close_stream();
}

bool BufferedFileInputStorage::bad() const {
    return m_stream == nullptr;
}

void BufferedFileInputStorage::close() {
    close_stream();
    // With the size back at 0, a later flush answers true without touching the closed stream.
    m_bufferSize = 0;
}

int BufferedFileInputStorage::get() {
    if (m_stream == nullptr)
        return -1;
    const int c = std::getc(m_stream);
    return c == EOF ? -1 : c;
}

int32_t BufferedFileInputStorage::read(void* buf, int32_t n) {
    return PosixFile::read(buf, n);
}

int32_t BufferedFileInputStorage::tell() {
    return position();
}

int32_t BufferedFileInputStorage::move(int32_t d) {
    return move_clamped(d);
}

int32_t BufferedFileInputStorage::size() {
    return end_offset();
}

bool BufferedFileInputStorage::rewind() {
    return raw_seek(0, SEEK_SET) == 0;
}

bool BufferedFileInputStorage::to_end() {
    return raw_seek(0, SEEK_END) >= 0;
}

int32_t BufferedFileInputStorage::seek(int32_t pos) {
    return seek_clamped(pos);
}

int32_t BufferedFileInputStorage::seek_from_end(int32_t d) {
    return seek_from_end_clamped(d);
}

int32_t BufferedFileInputStorage::buffer_size() const {
    return m_bufferSize;
}

int32_t BufferedFileInputStorage::set_buffer_size(int32_t n) {
    if (n == m_bufferSize)
        return n;
    if (n < 0 || m_stream == nullptr)
        return m_bufferSize;
    // For an input stream fflush drops the read-ahead and puts the descriptor at the stream position,
    // which the duplicate below shares.
    std::fflush(m_stream);
    if (m_bufferSize > 0) {
        // The duplicate is made before the old stream is closed, because fclose closes the old
        // descriptor. If this or fdopen fails, the old stream and its size stay in force.
        const int dup = ::fcntl(::fileno(m_stream), F_DUPFD_CLOEXEC, 0);
        if (dup < 0)
            return m_bufferSize;
        std::FILE* reopened = ::fdopen(dup, "rb");
        if (reopened == nullptr) {
            ::close(dup);
            return m_bufferSize;
        }
        std::fclose(m_stream);
        m_stream = reopened;
    }
    // The reopened stream has had no setvbuf call, so it already uses the stdio default.
    if (n == 0) {
        m_bufferSize = 0;
        return 0;
    }
    // With a null buffer stdio allocates its own, so there is no memory to free here.
    if (std::setvbuf(m_stream, nullptr, _IOFBF, static_cast<size_t>(n)) != 0) {
        std::setvbuf(m_stream, nullptr, _IONBF, 0);
        m_bufferSize = 0;
        return 0;
    }
    m_bufferSize = n;
    return n;
}

bool BufferedFileInputStorage::flush() {
    if (m_bufferSize <= 0)
        return true;
    std::unique_ptr<unsigned char[]> scratch(
        new (std::nothrow) unsigned char[static_cast<size_t>(m_bufferSize)]);
    if (!scratch)
        return false;
    const int32_t count = read(scratch.get(), m_bufferSize);
    scratch.reset();
    const int32_t back = move(-count);
    // With size 4096 and 100 bytes left, count is 100 and the move must answer -100. At the end of
    // the file count is 0 and the answer is false.
    return count > 0 && back == -count;
}

std::string BufferedFileInputStorage::name() const {
    return m_path;
}
