#pragma once

#include <string>

#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/Namable.h"
#include "compactpdf/rst/framework/PosixLowLevelFile.h"
#include "compactpdf/rst/framework/PosixStorage.h"

/// An input storage over a file opened by path through a POSIX descriptor; one system call per
/// operation. Read errors are reported as IO_ERROR; positioning failures answer 0.
class FileInputStorage : public PosixStorage<PosixLowLevelFile>, public InputStorage, public Namable {
public:
    /// Opens path for reading; throws FileBase::file_open_error ("FileInputStorage::FileInputStorage()")
    /// when it cannot be opened.
    explicit FileInputStorage(const std::string& path);
    /// A storage with no file (bad until open succeeds).
    FileInputStorage() = default;
    ~FileInputStorage() override;

    /// Closes the current file and opens path; true when a descriptor was obtained.
    bool open(const std::string& path);

    bool bad() const override;
    void close() override;
    int get() override;
    int32_t read(void* buf, int32_t n) override;
    int32_t tell() override;
    int32_t move(int32_t d) override;
    int32_t size() override;
    bool rewind() override;
    bool to_end() override;
    int32_t seek(int32_t pos) override;
    int32_t seek_from_end(int32_t d) override;
    std::string name() const override;
};
