/*
 * Wraps one stdio stream, testing m_stream for null before each use, so a call without a stream
 * answers 0 or -1 or does nothing.
 */
#include "compactpdf/rst/framework/PosixFile.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

int32_t PosixFile::read(void* buf, int32_t n) {
    if (n <= 0 || m_stream == nullptr)
        return 0;
    const size_t got = std::fread(buf, 1, static_cast<size_t>(n), m_stream);
    if (got < static_cast<size_t>(n) && !std::feof(m_stream))
        RstEnvironment::instance()->report(this, IO_ERROR, "PosixFile::read()");
    return static_cast<int32_t>(got);
}

int64_t PosixFile::raw_tell() const {
    if (m_stream == nullptr)
        return -1;
    return ::ftello(m_stream);
}

int64_t PosixFile::raw_seek(int64_t offset, int whence) {
    if (m_stream == nullptr)
        return -1;
    if (::fseeko(m_stream, static_cast<off_t>(offset), whence) != 0)
        return -1;
    // fseeko answers only success or failure, so the new offset is asked for separately.
    return ::ftello(m_stream);
}

void PosixFile::close_stream() {
    if (m_stream != nullptr) {
        std::fclose(m_stream);
        // Cleared so that a second close does nothing.
        m_stream = nullptr;
    }
}
