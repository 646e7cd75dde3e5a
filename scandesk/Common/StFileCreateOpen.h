#pragma once
// Opens, creating when missing, a file for the life of a block; Discard undoes the creation.

class CComFile;

class StFileCreateOpen {
public:
    /// OpenAlways(mode) when the file did not exist or was not open.
    StFileCreateOpen(CComFile* file, int mode);
    /// Closes the file when it was not open before.
    ~StFileCreateOpen();
    StFileCreateOpen(const StFileCreateOpen&) = delete;
    StFileCreateOpen& operator=(const StFileCreateOpen&) = delete;

    /// Closes the file (when it was not open before) and deletes it when it did not exist
    /// before; the end of the scope then does nothing.
    void Discard();

private:
    CComFile* m_file;
    bool m_existed;
    bool m_wasOpen;
    bool m_done;
};
