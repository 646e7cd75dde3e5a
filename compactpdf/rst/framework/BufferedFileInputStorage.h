#pragma once

#include <cstdio>
#include <string>

#include "compactpdf/rst/framework/Bufferable.h"
#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/Namable.h"
#include "compactpdf/rst/framework/PosixFile.h"
#include "compactpdf/rst/framework/PosixStorage.h"

/// An input storage over a stdio stream that it owns. Read errors are reported as IO_ERROR;
/// positioning failures answer 0.
class BufferedFileInputStorage : public InputStorage,
                                 public PosixStorage<PosixFile>,
                                 public Bufferable,
                                 public Namable {
public:
    /// Takes ownership of the open stream (null makes a bad storage); buffer size 0 (the stdio default).
    explicit BufferedFileInputStorage(std::FILE* stream);
    ~BufferedFileInputStorage() override;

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

    int32_t buffer_size() const override;
    /// Gives the stream a stdio buffer of n bytes (0: the stdio default). A stream that already had a
    /// size set is reopened on a duplicate descriptor first, because stdio allows setvbuf only before
    /// the first transfer. Answers the size in force afterwards; a negative n changes nothing.
    int32_t set_buffer_size(int32_t n) override;
    /// Fills the stdio buffer ahead of the position without moving it; true when bytes came
    /// (always true when no buffer size is set).
    bool flush() override;

    std::string name() const override;

private:
    int32_t m_bufferSize = 0;
    std::string m_path;
};
