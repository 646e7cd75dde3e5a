#pragma once

#include <string>

#include "compactpdf/rst/framework/Namable.h"
#include "compactpdf/rst/framework/OutputStorage.h"
#include "compactpdf/rst/framework/PosixLowLevelFile.h"
#include "compactpdf/rst/framework/PosixStorage.h"

/// An output storage over a file created by path through a POSIX descriptor; one system call per
/// operation (put an OutputStorageBuffer in front for many small writes). Write failures are answered
/// as -1 or short counts, never reported; failed() remembers them.
class FileOutputStorage : public OutputStorage, public PosixStorage<PosixLowLevelFile>, public Namable {
public:
    /// Creates or truncates path (mode 0644); throws FileBase::file_open_error
    /// ("FileOutputStorage::FileOutputStorage()") when that fails.
    explicit FileOutputStorage(const std::string& path);
    ~FileOutputStorage() override;

    bool bad() const override;
    void close() override;
    int put(int byte) override;
    int32_t write(const void* buf, int32_t n) override;
    /// Advances by n; a gap beyond the old end reads back as zero bytes, bytes already written
    /// inside the skipped range are kept. Answers n on success.
    int32_t skip(int32_t n) override;
    int32_t tell() override;
    int32_t size() override;
    bool rewind() override;
    bool to_end() override;
    int32_t move(int32_t d) override;
    /// Reopens the file for reading (the answer is bad when that fails) and closes this storage.
    std::unique_ptr<InputStorage> to_input_storage() override;
    bool truncate() override;
    /// A write (also one that came out short), a seek or a truncation failed since the file was opened.
    bool failed() const override { return m_failed; }
    std::string name() const override;

private:
    /// Answers ok, remembering a failure.
    bool note(bool ok) {
        m_failed = m_failed || !ok;
        return ok;
    }
    /// The byte count a write answered, remembering it when it fell short of n.
    int32_t note_written(int32_t written, int32_t n) {
        note(written == n);
        return written;
    }

    bool m_failed = false;
};
