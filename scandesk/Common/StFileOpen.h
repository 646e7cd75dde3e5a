#pragma once
// Opens a closed file for the life of a block and closes it again at the end.

class CComFile;

class StFileOpen {
public:
    /// Opens the file with OpenExisting(mode) unless it is open already.
    StFileOpen(CComFile* file, int mode);
    /// Closes the file when this scope opened it.
    ~StFileOpen();
    StFileOpen(const StFileOpen&) = delete;
    StFileOpen& operator=(const StFileOpen&) = delete;

private:
    CComFile* m_file;
    bool m_opened;
};
